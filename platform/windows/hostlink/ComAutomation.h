#pragma once
// COM automation as the host link uses it: references released on every
// road, variants cleared, calls through IDispatch by name, a busy host's
// rejections retried for a bounded time, and the failures as the program's
// errors. No type library of any host is in this program, so every host
// method is called late-bound, through the dual interface's IDispatch,
// under the name AutoCAD's published automation model gives it.

#include <windows.h>
#include <oaidl.h>
#include <ole2.h>
#include <oleauto.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace rimtext {

// One interface reference, released when it goes.
template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller owns.
    explicit ComRef(T* owned) : p_(owned) {}
    ~ComRef() { Reset(); }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    void Reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For the out parameters of the COM calls; drops what is held first.
    T** Out() {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

private:
    T* p_ = nullptr;
};

// A VARIANT cleared when it goes.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* Out() {
        VariantClear(&v_);
        return &v_;
    }
    VARIANT& Get() { return v_; }
    const VARIANT& Get() const { return v_; }

private:
    VARIANT v_;
};

// A BSTR freed when it goes.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::u16string& text);
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return b_; }
    BSTR* Out() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }
    std::u16string Text() const;

private:
    BSTR b_ = nullptr;
};

std::u16string TextOfBstr(BSTR text);

// The reason of a failed COM call in the program's words, with its code.
std::string ComErrorText(HRESULT result);
// The code alone, "0x800401F3".
std::string ComErrorCode(HRESULT result);

// The calls whose failure means the host is gone (closed, killed, or its
// connection broken), not a refusal of the host.
bool IsConnectionLost(HRESULT result);

// A host refused the call because it is busy: tried again a little later.
bool IsBusyRejection(HRESULT result);

// COM on the calling thread for as long as this lives, in a single-threaded
// apartment (where the user-interface thread belongs and where a message
// filter can be registered); a thread already in another apartment keeps it.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool SingleThreaded() const { return singleThreaded_; }

private:
    bool initialized_ = false;
    bool singleThreaded_ = false;
};

// While it lives, the thread's calls to another process that the far side
// rejects as busy are retried by COM itself for `limit`, then given up:
// the caller then sees the rejection. Only a single-threaded apartment can
// register one; elsewhere this does nothing, and DispatchObject's own
// retries stand in.
class BusyHostFilter {
public:
    explicit BusyHostFilter(std::chrono::milliseconds limit);
    ~BusyHostFilter();
    BusyHostFilter(const BusyHostFilter&) = delete;
    BusyHostFilter& operator=(const BusyHostFilter&) = delete;
    bool Registered() const { return registered_; }

private:
    class Filter;
    Filter* filter_ = nullptr;
    IMessageFilter* previous_ = nullptr;
    bool registered_ = false;
};

// What the errors of one host's objects say: which host, and how long a
// busy host is tried.
struct HostCallContext {
    std::string progId;
    std::chrono::milliseconds busyLimit{10'000};
};

// A host object through IDispatch: its members called by name.
class DispatchObject {
public:
    DispatchObject(ComRef<IDispatch> dispatch, const HostCallContext* context)
        : dispatch_(std::move(dispatch)), context_(context) {}

    // Calls the member `name` (a property get or a method, as the host
    // takes it) with `arguments` in the order the member declares them;
    // the result goes to `result` (may be null). Throws HostError, or
    // HostConnectionLost when the host is gone.
    void Call(const char* name, VARIANTARG* arguments, std::size_t count, VARIANT* result);
    // The same, answering false instead of throwing when the object has no
    // member of that name.
    bool TryCall(const char* name, VARIANTARG* arguments, std::size_t count, VARIANT* result);

    // Results of members without arguments, checked for their type.
    std::u16string Text(const char* name);
    double Real(const char* name);
    std::int32_t Integer32(const char* name);
    std::int64_t Integer64(const char* name);
    bool Boolean(const char* name);
    std::array<double, 3> Point(const char* name);
    DispatchObject Object(const char* name, VARIANTARG* arguments = nullptr, std::size_t count = 0);

    // The same object through the interface `iid` (null: IDispatch itself),
    // naming it as `what` in the error where the object lacks it.
    DispatchObject As(const IID* iid, const char* what) const;

    IDispatch* Get() const { return dispatch_.Get(); }
    const HostCallContext* Context() const { return context_; }

    // Checks of a result's type; `name` is the member, `expected` what it
    // should have given.
    [[noreturn]] void BadResult(const char* name, const char* expected) const;
    DispatchObject ObjectOf(VARIANT& value, const char* name) const;
    std::u16string TextOf(VARIANT& value, const char* name) const;
    std::array<double, 3> PointOf(const VARIANT& value, const char* name) const;

private:
    DISPID Member(const char* name, HRESULT& result) const;
    [[noreturn]] void Fail(const char* name, HRESULT result, const EXCEPINFO* exception) const;

    ComRef<IDispatch> dispatch_;
    const HostCallContext* context_;
};

// A VARIANTARG for an argument passed by value; the caller keeps what it
// points to alive.
VARIANTARG BstrArgument(BSTR text);
VARIANTARG Integer32Argument(std::int32_t value);
VARIANTARG Integer64Argument(std::int64_t value);

}  // namespace rimtext
