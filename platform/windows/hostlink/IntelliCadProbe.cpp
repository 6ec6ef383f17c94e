#include "platform/windows/hostlink/IntelliCadProbe.h"

#include <memory>
#include <string>

#include "host/HostCad.h"

namespace rimtext {

namespace {

constexpr wchar_t kIntelliCadWindowClass[] = L"IntelliCADApplicationWindow";
constexpr wchar_t kIntelliCadProgId[] = L"Icad.Application";

}  // namespace

IntelliCadProbe::IntelliCadProbe() = default;

IntelliCadProbe::~IntelliCadProbe() { held_.Reset(); }

bool IntelliCadProbe::ProbeIntelliCad() {
    held_.Reset();
    HWND application = FindWindowW(kIntelliCadWindowClass, nullptr);
    if (!IsWindow(application)) return false;
    HWND client = FindWindowExW(application, nullptr, L"MDIClient", nullptr);
    if (!IsWindow(client)) return false;
    SetForegroundWindow(application);
    // COM is entered where the window is first found: a desktop without
    // IntelliCAD never loads it for the probe.
    if (!apartment_) apartment_ = std::make_unique<ComApartment>();
    CLSID clsid{};
    const HRESULT looked = CLSIDFromProgID(kIntelliCadProgId, &clsid);
    if (FAILED(looked)) {
        const std::string reason = ComErrorText(looked);
        if (looked == CO_E_CLASSSTRING || looked == REGDB_E_CLASSNOTREG)
            throw HostNotRegistered("クラス文字列が無効です: Icad.Application は登録されていません (" +
                                    ComErrorCode(looked) + ")");
        throw HostError("IntelliCAD (Icad.Application) のクラスを調べられません: " + reason);
    }
    ComRef<IUnknown> running;
    const HRESULT found = GetActiveObject(clsid, nullptr, running.Out());
    if (FAILED(found) || !running)
        throw HostError("IntelliCAD (Icad.Application) の起動中のオブジェクトを取得できません: " + ComErrorText(found));
    const HRESULT asked = running->QueryInterface(IID_IDispatch, held_.OutVoid());
    if (FAILED(asked) || !held_)
        throw HostError("IntelliCAD (Icad.Application) のオブジェクトは IDispatch を持っていません: " +
                        ComErrorText(asked));
    // Nothing is called on the object; it is only held for the glyph.
    return true;
}

void IntelliCadProbe::ReleaseIntelliCad() { held_.Reset(); }

}  // namespace rimtext
