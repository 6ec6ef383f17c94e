// The IntelliCAD probe on Windows: nothing without IntelliCAD's window and
// its MDI client; with them, the running Icad.Application object attached
// for one glyph, or the platform's error where it cannot be had.
#include <gtest/gtest.h>

#include <string>

#include "host/HostCad.h"
#include "platform/windows/hostlink/ComAutomation.h"
#include "platform/windows/hostlink/IntelliCadProbe.h"

namespace rimtext {
namespace {

// A stand-in for IntelliCAD's running application object, in the test's
// own process.
class RunningObject final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || (dispatch && IsEqualIID(iid, IID_IDispatch))) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    // Nothing is ever called on IntelliCAD's object.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Called(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Called(); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Called(); }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return Called();
    }
    LONG references = 1;
    bool dispatch = false;

private:
    HRESULT Called() {
        ADD_FAILURE() << "a member of IntelliCAD's object was called";
        return E_NOTIMPL;
    }
};

// IntelliCAD's main window with its MDI client, for as long as it lives.
class IntelliCadWindow {
public:
    IntelliCadWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"IntelliCADApplicationWindow";
        RegisterClassW(&windowClass);
        main_ = CreateWindowExW(0, L"IntelliCADApplicationWindow", L"IntelliCAD", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~IntelliCadWindow() { DestroyWindow(main_); }
    bool AddClient() {
        CLIENTCREATESTRUCT client{};
        return CreateWindowExW(0, L"MDIClient", nullptr, WS_CHILD, 0, 0, 100, 50, main_, nullptr,
                               GetModuleHandleW(nullptr), &client) != nullptr;
    }
    HWND Handle() const { return main_; }

private:
    HWND main_ = nullptr;
};

constexpr wchar_t kClsid[] = L"{6D2B51A4-3C1E-4E5A-9B0C-51C0A1CAD0A1}";

void SetRegistered(bool registered) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Icad.Application");
    if (!registered) return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Icad.Application\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kClsid), sizeof kClsid);
    RegCloseKey(key);
}

// One test, step by step: the registration it changes is the prefix's.
TEST(IntelliCadProbeTest, FindsTheWindowThenAttachesTheRunningObjectForOneGlyph) {
    ComApartment apartment;
    IntelliCadProbe probe;
    SetRegistered(false);
    EXPECT_FALSE(probe.ProbeIntelliCad()) << "no window";

    IntelliCadWindow window;
    ASSERT_NE(window.Handle(), nullptr) << GetLastError();
    EXPECT_FALSE(probe.ProbeIntelliCad()) << "a window without its MDI client";
    ASSERT_TRUE(window.AddClient()) << GetLastError();

    // The window is there, its automation object is not: the platform's
    // error ends the glyph.
    try {
        probe.ProbeIntelliCad();
        FAIL() << "no error";
    } catch (const HostNotRegistered& error) {
        EXPECT_NE(std::string(error.what()).find("Icad.Application は登録されていません"), std::string::npos)
            << error.what();
    }
    SetRegistered(true);
    EXPECT_THROW(probe.ProbeIntelliCad(), HostError) << "registered, not running";

    RunningObject running;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromString(const_cast<LPOLESTR>(kClsid), &clsid), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(&running, clsid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    const LONG registered = running.references;
    // The object has no IDispatch: the platform's error for an unsupported
    // interface.
    EXPECT_THROW(probe.ProbeIntelliCad(), HostError);
    EXPECT_EQ(running.references, registered) << "nothing kept after a failed probe";

    running.dispatch = true;
    EXPECT_TRUE(probe.ProbeIntelliCad());
    EXPECT_GT(running.references, registered) << "held while the glyph is read";
    probe.ReleaseIntelliCad();
    EXPECT_EQ(running.references, registered);
    RevokeActiveObject(cookie, nullptr);
    SetRegistered(false);
}

}  // namespace
}  // namespace rimtext
