#include "platform/windows/hostlink/ComAutomation.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/SystemError.h"
#include "base/Utf.h"
#include "host/HostCad.h"

namespace rimtext {

namespace {

// How often a call the host rejected as busy is tried again.
constexpr DWORD kBusyRetryMilliseconds = 100;

}  // namespace

std::string ComErrorCode(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

namespace {

std::string Hex(HRESULT result) { return ComErrorCode(result); }

std::string Seconds(std::chrono::milliseconds time) {
    char text[32];
    if (time.count() % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(time.count() / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f", static_cast<double>(time.count()) / 1000.0);
    return text;
}

const char* KnownReason(HRESULT result) {
    switch (static_cast<unsigned long>(result)) {
    case 0x800401F3UL:  // CO_E_CLASSSTRING
        return "クラス文字列が無効です";
    case 0x80040154UL:  // REGDB_E_CLASSNOTREG
        return "クラスが登録されていません";
    case 0x800401E3UL:  // MK_E_UNAVAILABLE
        return "操作は使用できません (起動しているオブジェクトがありません)";
    case 0x80004002UL:  // E_NOINTERFACE
        return "インターフェイスがサポートされていません";
    case 0x80004001UL:  // E_NOTIMPL
        return "実装されていません";
    case 0x80004005UL:  // E_FAIL
        return "エラーを特定できません";
    case 0x80070057UL:  // E_INVALIDARG
        return "引数が正しくありません";
    case 0x8007000EUL:  // E_OUTOFMEMORY
        return "メモリが足りません";
    case 0x80070005UL:  // E_ACCESSDENIED
        return "アクセスが拒否されました";
    case 0x80020003UL:  // DISP_E_MEMBERNOTFOUND
        return "メンバーが見つかりません";
    case 0x80020005UL:  // DISP_E_TYPEMISMATCH
        return "型が一致しません";
    case 0x80020006UL:  // DISP_E_UNKNOWNNAME
        return "名前が見つかりません";
    case 0x80020008UL:  // DISP_E_BADVARTYPE
        return "変数の型が正しくありません";
    case 0x8002000AUL:  // DISP_E_OVERFLOW
        return "値が範囲外です";
    case 0x8002000BUL:  // DISP_E_BADINDEX
        return "インデックスが無効です";
    case 0x8002000EUL:  // DISP_E_BADPARAMCOUNT
        return "引数の数が正しくありません";
    case 0x8002000FUL:  // DISP_E_PARAMNOTOPTIONAL
        return "省略できない引数がありません";
    case 0x80010001UL:  // RPC_E_CALL_REJECTED
        return "呼び出し先が呼び出しを拒否しました";
    case 0x8001010AUL:  // RPC_E_SERVERCALL_RETRYLATER
        return "呼び出し先がビジー状態です";
    case 0x80010108UL:  // RPC_E_DISCONNECTED
        return "オブジェクトはクライアントから切断されました";
    case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
        return "オブジェクトは接続されていません";
    case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
        return "RPC サーバーを利用できません";
    case 0x800706BEUL:  // RPC_S_CALL_FAILED
    case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
        return "リモート プロシージャ コールに失敗しました";
    case 0x80010007UL:  // RPC_E_SERVER_DIED
    case 0x80010012UL:  // RPC_E_SERVER_DIED_DNE
        return "呼び出し先のプロセスが終了しました";
    case 0x80010105UL:  // RPC_E_SERVERFAULT
        return "呼び出し先で例外が起きました";
    case 0x800401F0UL:  // CO_E_NOTINITIALIZED
        return "COM が初期化されていません";
    }
    return nullptr;
}

}  // namespace

Bstr::Bstr(const std::u16string& text)
    : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {
    if (b_ == nullptr && !text.empty()) throw HostError("ホスト CAD に渡す文字列のメモリが足りません");
}

std::u16string TextOfBstr(BSTR text) {
    if (text == nullptr) return std::u16string();
    return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

std::u16string Bstr::Text() const { return TextOfBstr(b_); }

std::string ComErrorText(HRESULT result) {
    if (const char* reason = KnownReason(result)) return std::string(reason) + " (" + Hex(result) + ")";
    // A Win32 error wrapped in an HRESULT has the system's reason.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32)
        return WindowsErrorText(static_cast<unsigned long>(HRESULT_CODE(result))) + " (" + Hex(result) + ")";
    return "エラー " + Hex(result);
}

bool IsConnectionLost(HRESULT result) {
    switch (static_cast<unsigned long>(result)) {
    case 0x80010108UL:  // RPC_E_DISCONNECTED
    case 0x800401FDUL:  // CO_E_OBJNOTCONNECTED
    case 0x800706BAUL:  // RPC_S_SERVER_UNAVAILABLE
    case 0x800706BEUL:  // RPC_S_CALL_FAILED
    case 0x800706BFUL:  // RPC_S_CALL_FAILED_DNE
    case 0x80010007UL:  // RPC_E_SERVER_DIED
    case 0x80010012UL:  // RPC_E_SERVER_DIED_DNE
        return true;
    }
    return false;
}

bool IsBusyRejection(HRESULT result) { return result == RPC_E_CALL_REJECTED || result == RPC_E_SERVERCALL_RETRYLATER; }

ComApartment::ComApartment() {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(result)) {
        initialized_ = true;
        singleThreaded_ = true;
    } else if (result != RPC_E_CHANGED_MODE) {
        throw HostError("COM を初期化できません: " + ComErrorText(result));
    }
}

ComApartment::~ComApartment() {
    if (initialized_) CoUninitialize();
}

// The message filter: a rejected call is tried again every 100 ms until
// `limit` has passed since it was first made.
class BusyHostFilter::Filter final : public IMessageFilter {
public:
    explicit Filter(std::chrono::milliseconds limit) : limit_(limit) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
            *object = static_cast<IMessageFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    // This program serves no calls of its own: whatever comes in is handled.
    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsedMilliseconds, DWORD) override {
        if (elapsedMilliseconds >= static_cast<DWORD>(limit_.count())) return static_cast<DWORD>(-1);
        return kBusyRetryMilliseconds;
    }
    // Input for the window waits for the call's end, as it does while the
    // program runs any command.
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    LONG references_ = 1;
    std::chrono::milliseconds limit_;
};

BusyHostFilter::BusyHostFilter(std::chrono::milliseconds limit) : filter_(new Filter(limit)) {
    registered_ = SUCCEEDED(CoRegisterMessageFilter(filter_, &previous_));
}

BusyHostFilter::~BusyHostFilter() {
    if (registered_) {
        IMessageFilter* ours = nullptr;
        CoRegisterMessageFilter(previous_, &ours);
        if (ours != nullptr) ours->Release();
        if (previous_ != nullptr) previous_->Release();
    }
    filter_->Release();
}

VARIANTARG BstrArgument(BSTR text) {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = text;
    return argument;
}

VARIANTARG Integer32Argument(std::int32_t value) {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = value;
    return argument;
}

VARIANTARG Integer64Argument(std::int64_t value) {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_I8;
    argument.llVal = value;
    return argument;
}

DISPID DispatchObject::Member(const char* name, HRESULT& result) const {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    LPOLESTR names[] = {const_cast<LPOLESTR>(wide.c_str())};
    DISPID id = DISPID_UNKNOWN;
    result = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    return id;
}

void DispatchObject::Fail(const char* name, HRESULT result, const EXCEPINFO* exception) const {
    const std::string host = "ホスト CAD (" + context_->progId + ") の " + name;
    std::string reason;
    if (exception != nullptr && exception->bstrDescription != nullptr && SysStringLen(exception->bstrDescription) > 0)
        reason = Utf16ToUtf8(TextOfBstr(exception->bstrDescription));
    else if (exception != nullptr && exception->scode != 0)
        reason = ComErrorText(exception->scode);
    else
        reason = ComErrorText(result);
    if (IsConnectionLost(result))
        throw HostConnectionLost(host + " を呼び出せません. ホスト CAD が終了しました: " + reason);
    if (IsBusyRejection(result)) {
        throw HostError(host + " が " + Seconds(context_->busyLimit) +
                        " 秒たっても受け付けられませんでした. ホスト CAD でコマンドやダイアログを終えてから, "
                        "もう一度実行してください: " +
                        reason);
    }
    throw HostError(host + " が失敗しました: " + reason);
}

bool DispatchObject::TryCall(const char* name, VARIANTARG* arguments, std::size_t count, VARIANT* result) {
    HRESULT found = S_OK;
    const auto started = std::chrono::steady_clock::now();
    DISPID id = Member(name, found);
    // A busy host may refuse the name's lookup as well as the call.
    while (IsBusyRejection(found) && std::chrono::steady_clock::now() - started < context_->busyLimit) {
        Sleep(kBusyRetryMilliseconds);
        id = Member(name, found);
    }
    if (found == DISP_E_UNKNOWNNAME || found == DISP_E_MEMBERNOTFOUND) return false;
    if (FAILED(found)) Fail(name, found, nullptr);

    // IDispatch takes the arguments last first.
    std::vector<VARIANTARG> reversed(arguments, arguments + count);
    std::reverse(reversed.begin(), reversed.end());
    DISPPARAMS parameters{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    for (;;) {
        EXCEPINFO exception{};
        UINT argumentError = 0;
        if (result != nullptr) VariantClear(result);
        const HRESULT called =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters,
                              result, &exception, &argumentError);
        if (SUCCEEDED(called)) return true;
        const bool retry = IsBusyRejection(called) && std::chrono::steady_clock::now() - started < context_->busyLimit;
        if (!retry) {
            struct Cleared {
                EXCEPINFO& e;
                ~Cleared() {
                    SysFreeString(e.bstrSource);
                    SysFreeString(e.bstrDescription);
                    SysFreeString(e.bstrHelpFile);
                }
            } cleared{exception};
            if (called == DISP_E_EXCEPTION && exception.pfnDeferredFillIn != nullptr)
                exception.pfnDeferredFillIn(&exception);
            Fail(name, called, called == DISP_E_EXCEPTION ? &exception : nullptr);
        }
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        Sleep(kBusyRetryMilliseconds);
    }
}

void DispatchObject::Call(const char* name, VARIANTARG* arguments, std::size_t count, VARIANT* result) {
    if (!TryCall(name, arguments, count, result)) Fail(name, DISP_E_UNKNOWNNAME, nullptr);
}

void DispatchObject::BadResult(const char* name, const char* expected) const {
    throw HostError("ホスト CAD (" + context_->progId + ") の " + name + " の結果が " + expected + " ではありません");
}

std::u16string DispatchObject::TextOf(VARIANT& value, const char* name) const {
    if (value.vt == VT_BSTR) return TextOfBstr(value.bstrVal);
    // A number or a Boolean as the host would write it; never the user's
    // locale's decimal comma.
    Variant text;
    if (value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN ||
        (value.vt & VT_ARRAY) != 0 || FAILED(VariantChangeTypeEx(text.Out(), &value, LOCALE_INVARIANT, 0, VT_BSTR)))
        BadResult(name, "文字列");
    return TextOfBstr(text.Get().bstrVal);
}

std::u16string DispatchObject::Text(const char* name) {
    Variant value;
    Call(name, nullptr, 0, value.Out());
    return TextOf(value.Get(), name);
}

namespace {

bool Numeric(VARTYPE type) {
    switch (type) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
        return true;
    }
    return false;
}

}  // namespace

double DispatchObject::Real(const char* name) {
    Variant value, real;
    Call(name, nullptr, 0, value.Out());
    if (!Numeric(value.Get().vt) || FAILED(VariantChangeTypeEx(real.Out(), &value.Get(), LOCALE_INVARIANT, 0, VT_R8)))
        BadResult(name, "数値");
    return real.Get().dblVal;
}

std::int32_t DispatchObject::Integer32(const char* name) {
    Variant value, integer;
    Call(name, nullptr, 0, value.Out());
    const VARTYPE type = value.Get().vt;
    if (!Numeric(type) || type == VT_R4 || type == VT_R8 ||
        FAILED(VariantChangeTypeEx(integer.Out(), &value.Get(), LOCALE_INVARIANT, 0, VT_I4)))
        BadResult(name, "32 ビット整数");
    return integer.Get().lVal;
}

std::int64_t DispatchObject::Integer64(const char* name) {
    Variant value, integer;
    Call(name, nullptr, 0, value.Out());
    const VARTYPE type = value.Get().vt;
    if (!Numeric(type) || type == VT_R4 || type == VT_R8 ||
        FAILED(VariantChangeTypeEx(integer.Out(), &value.Get(), LOCALE_INVARIANT, 0, VT_I8)))
        BadResult(name, "64 ビット整数");
    return integer.Get().llVal;
}

bool DispatchObject::Boolean(const char* name) {
    Variant value, boolean;
    Call(name, nullptr, 0, value.Out());
    // 0 false, any other value true.
    if (!Numeric(value.Get().vt) ||
        FAILED(VariantChangeTypeEx(boolean.Out(), &value.Get(), LOCALE_INVARIANT, 0, VT_BOOL)))
        BadResult(name, "真偽値");
    return boolean.Get().boolVal != VARIANT_FALSE;
}

std::array<double, 3> DispatchObject::PointOf(const VARIANT& value, const char* name) const {
    // A point is a one-dimensional array of three numbers, indices 0 to 2.
    const VARTYPE element = value.vt & VT_TYPEMASK;
    if ((value.vt & VT_ARRAY) == 0 || (value.vt & VT_BYREF) != 0 || value.parray == nullptr ||
        SafeArrayGetDim(value.parray) != 1 || (element != VT_R8 && element != VT_VARIANT))
        BadResult(name, "3 つの数値の配列");
    LONG low = 0, high = -1;
    SafeArrayGetLBound(value.parray, 1, &low);
    SafeArrayGetUBound(value.parray, 1, &high);
    if (high - low != 2) BadResult(name, "3 つの数値の配列");
    std::array<double, 3> point{};
    for (LONG i = 0; i < 3; ++i) {
        LONG index = low + i;
        if (element == VT_R8) {
            if (FAILED(SafeArrayGetElement(value.parray, &index, &point[static_cast<std::size_t>(i)])))
                BadResult(name, "3 つの数値の配列");
        } else {
            Variant item, real;
            if (FAILED(SafeArrayGetElement(value.parray, &index, item.Out())) || !Numeric(item.Get().vt) ||
                FAILED(VariantChangeTypeEx(real.Out(), &item.Get(), LOCALE_INVARIANT, 0, VT_R8)))
                BadResult(name, "3 つの数値の配列");
            point[static_cast<std::size_t>(i)] = real.Get().dblVal;
        }
    }
    return point;
}

std::array<double, 3> DispatchObject::Point(const char* name) {
    Variant value;
    Call(name, nullptr, 0, value.Out());
    return PointOf(value.Get(), name);
}

DispatchObject DispatchObject::ObjectOf(VARIANT& value, const char* name) const {
    ComRef<IDispatch> dispatch;
    if (value.vt == VT_DISPATCH && value.pdispVal != nullptr) {
        dispatch = ComRef<IDispatch>(std::exchange(value.pdispVal, nullptr));
        value.vt = VT_EMPTY;
    } else if (value.vt == VT_UNKNOWN && value.punkVal != nullptr) {
        if (FAILED(value.punkVal->QueryInterface(IID_IDispatch, dispatch.OutVoid()))) BadResult(name, "オブジェクト");
    } else {
        BadResult(name, "オブジェクト");
    }
    return DispatchObject(std::move(dispatch), context_);
}

DispatchObject DispatchObject::Object(const char* name, VARIANTARG* arguments, std::size_t count) {
    Variant value;
    Call(name, arguments, count, value.Out());
    return ObjectOf(value.Get(), name);
}

DispatchObject DispatchObject::As(const IID* iid, const char* what) const {
    ComRef<IDispatch> other;
    // The question goes to the host's process too, which may be busy.
    const auto started = std::chrono::steady_clock::now();
    HRESULT result = dispatch_->QueryInterface(iid != nullptr ? *iid : IID_IDispatch, other.OutVoid());
    while (IsBusyRejection(result) && std::chrono::steady_clock::now() - started < context_->busyLimit) {
        Sleep(kBusyRetryMilliseconds);
        result = dispatch_->QueryInterface(iid != nullptr ? *iid : IID_IDispatch, other.OutVoid());
    }
    if (FAILED(result) || !other) {
        const std::string host = "ホスト CAD (" + context_->progId + ") の" + what;
        if (IsConnectionLost(result))
            throw HostConnectionLost(host + "を呼び出せません. ホスト CAD が終了しました: " + ComErrorText(result));
        throw HostError(host + "は求めたインターフェイスを持っていません: " + ComErrorText(result));
    }
    return DispatchObject(std::move(other), context_);
}

}  // namespace rimtext
