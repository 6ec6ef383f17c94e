#include "tests/hostlink/standin/StandInObjects.h"

#include <oleauto.h>

#include <array>
#include <new>
#include <span>
#include <string>

#include "tests/hostlink/standin/StandInIdentity.h"

namespace rimtext::standin {

namespace {

// How a call fails: its HRESULT, the description of a DISP_E_EXCEPTION,
// the argument (in the caller's order) that a type mismatch is about.
struct Refusal {
    HRESULT code;
    std::wstring message;
    int argument = -1;
};

[[noreturn]] void Fail(const std::wstring& message) { throw Refusal{DISP_E_EXCEPTION, message}; }

VARIANT Empty() {
    VARIANT value;
    VariantInit(&value);
    return value;
}

VARIANT Text(const std::wstring& text) {
    VARIANT value = Empty();
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (value.bstrVal == nullptr) throw std::bad_alloc();
    return value;
}

VARIANT Int32(std::int32_t number) {
    VARIANT value = Empty();
    value.vt = VT_I4;
    value.lVal = number;
    return value;
}

VARIANT Int64(std::int64_t number) {
    VARIANT value = Empty();
    value.vt = VT_I8;
    value.llVal = number;
    return value;
}

VARIANT Real(double number) {
    VARIANT value = Empty();
    value.vt = VT_R8;
    value.dblVal = number;
    return value;
}

VARIANT Bool(bool truth) {
    VARIANT value = Empty();
    value.vt = VT_BOOL;
    value.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

VARIANT Point(const std::array<double, 3>& point) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
    if (array == nullptr) throw std::bad_alloc();
    double* data = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    for (std::size_t at = 0; at < 3; ++at) data[at] = point[at];
    SafeArrayUnaccessData(array);
    VARIANT value = Empty();
    value.vt = VT_ARRAY | VT_R8;
    value.parray = array;
    return value;
}

// Takes over the caller's one reference.
VARIANT Object(IDispatch* object) {
    VARIANT value = Empty();
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    return value;
}

// A call's arguments in the caller's order (IDispatch hands them over
// reversed).
class Arguments {
public:
    explicit Arguments(const DISPPARAMS& params) : params_(params) {}

    void Expect(UINT count) const {
        if (params_.cArgs != count) throw Refusal{DISP_E_BADPARAMCOUNT, {}};
    }

    VARIANT& operator[](UINT at) const { return params_.rgvarg[params_.cArgs - 1 - at]; }

    VARIANT As(UINT at, VARTYPE type) const {
        VARIANT value = Empty();
        if (FAILED(VariantChangeType(&value, &(*this)[at], 0, type)))
            throw Refusal{DISP_E_TYPEMISMATCH, {}, static_cast<int>(at)};
        return value;
    }

    std::wstring Text(UINT at) const {
        VARIANT value = As(at, VT_BSTR);
        std::wstring text(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        return text;
    }

    // Stores `value` (owned) in an out parameter: a reference to its type or
    // to a VARIANT. What the parameter held before is freed.
    void Put(UINT at, VARIANT value) const {
        VARIANT& out = (*this)[at];
        if (out.vt == (VT_BYREF | VT_VARIANT) && out.pvarVal != nullptr) {
            VariantClear(out.pvarVal);
            *out.pvarVal = value;
            return;
        }
        if (out.vt != (VT_BYREF | value.vt) || out.byref == nullptr) {
            VariantClear(&value);
            throw Refusal{DISP_E_TYPEMISMATCH, {}, static_cast<int>(at)};
        }
        switch (value.vt) {
        case VT_BSTR:
            SysFreeString(*out.pbstrVal);
            *out.pbstrVal = value.bstrVal;
            break;
        case VT_BOOL:
            *out.pboolVal = value.boolVal;
            break;
        case VT_I4:
            *out.plVal = value.lVal;
            break;
        case VT_DISPATCH:
            if (*out.ppdispVal != nullptr) (*out.ppdispVal)->Release();
            *out.ppdispVal = value.pdispVal;
            break;
        case VT_ARRAY | VT_R8:
            if (*out.pparray != nullptr) SafeArrayDestroy(*out.pparray);
            *out.pparray = value.parray;
            break;
        default:
            VariantClear(&value);
            throw Refusal{DISP_E_TYPEMISMATCH, {}, static_cast<int>(at)};
        }
    }

    UINT Count() const { return params_.cArgs; }

private:
    const DISPPARAMS& params_;
};

class DispatchObject : public IDispatch {
public:
    DispatchObject(Host& host, bool counted) : host_(host), counted_(counted) {
        if (counted_) host_.ObjectMade();
    }
    virtual ~DispatchObject() {
        if (counted_) host_.ObjectGone();
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !Offers(iid)) return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return DISP_E_BADINDEX;
    }

    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        for (UINT at = 0; at < count; ++at) ids[at] = DISPID_UNKNOWN;
        const auto members = Names();
        for (std::size_t at = 0; at < members.size(); ++at) {
            if (CompareStringOrdinal(names[0], -1, members[at], -1, TRUE) == CSTR_EQUAL) {
                ids[0] = static_cast<DISPID>(at + 1);
                // No member takes named arguments.
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        const auto members = Names();
        if (id < 1 || static_cast<std::size_t>(id) > members.size()) return DISP_E_MEMBERNOTFOUND;
        // Members are read, never written; a get and a call are the same.
        if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
        if (params == nullptr) return E_INVALIDARG;
        if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
        if (result != nullptr) VariantInit(result);
        try {
            if (const std::wstring* failure = host_.Failure(members[static_cast<std::size_t>(id - 1)])) Fail(*failure);
            VARIANT value = Call(static_cast<std::size_t>(id - 1), Arguments(*params));
            if (result != nullptr)
                *result = value;
            else
                VariantClear(&value);
            return S_OK;
        } catch (const Refusal& refusal) {
            if (refusal.code == DISP_E_EXCEPTION && exception != nullptr) {
                *exception = EXCEPINFO{};
                exception->bstrSource = SysAllocString(L"Rimtext stand-in host");
                exception->bstrDescription = SysAllocString(refusal.message.c_str());
                exception->scode = E_FAIL;
            }
            if (refusal.argument >= 0 && argumentError != nullptr)
                *argumentError = params->cArgs - 1 - static_cast<UINT>(refusal.argument);
            return refusal.code;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

protected:
    virtual bool Offers(REFIID) const { return false; }
    virtual std::span<const wchar_t* const> Names() const = 0;
    // Throws Refusal.
    virtual VARIANT Call(std::size_t member, const Arguments& arguments) = 0;

    Host& host_;

private:
    LONG references_ = 1;
    bool counted_;
};

class EntityObject final : public DispatchObject {
public:
    EntityObject(Host& host, const Entity& entity) : DispatchObject(host, true), id_(entity.id), kind_(entity.kind) {}

protected:
    bool Offers(REFIID iid) const override {
        if (IsEqualIID(iid, kEntityIid)) return !host_.Refuses(Interface::Entity);
        if (IsEqualIID(iid, kTextIid)) return kind_ == EntityKind::Text && !host_.Refuses(Interface::Text);
        return false;
    }
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {
            L"ObjectName",  L"ObjectID",           L"Layer",      L"Erase",
            L"StyleName",   L"InsertionPoint",     L"Rotation",   L"Height",
            L"ScaleFactor", L"ObliqueAngle",       L"TextString", L"TextGenerationFlag",
            L"Alignment",   L"TextAlignmentPoint", L"Normal"};
        // Only a TEXT has the text members.
        return std::span(names, kind_ == EntityKind::Text ? std::size(names) : 4);
    }
    VARIANT Call(std::size_t member, const Arguments& arguments) override {
        arguments.Expect(0);
        Entity* entity = host_.Find(id_);
        if (entity == nullptr) Fail(L"図形 " + std::to_wstring(id_) + L" は削除されています");
        switch (member) {
        case 0:
            return Text(entity->kind == EntityKind::Text    ? L"AcDbText"
                        : entity->kind == EntityKind::MText ? L"AcDbMText"
                        : entity->kind == EntityKind::Line  ? L"AcDbLine"
                                                            : L"AcDbPolyline");
        case 1:
            return Int64(entity->id);
        case 2:
            return Text(entity->layer);
        case 3:
            host_.Erase(id_);
            return Empty();
        case 4:
            return Text(entity->style);
        case 5:
            return Point(entity->insertion);
        case 6:
            return Real(entity->rotation);
        case 7:
            return Real(entity->height);
        case 8:
            return Real(entity->width);
        case 9:
            return Real(entity->oblique);
        case 10:
            return Text(entity->string);
        case 11:
            return Int32(entity->flags);
        case 12:
            return Int32(entity->alignment);
        case 13:
            return Point(entity->alignmentPoint);
        default:
            return Point({0, 0, 1});
        }
    }

private:
    std::int64_t id_;
    EntityKind kind_;
};

class StateObject final : public DispatchObject {
public:
    explicit StateObject(Host& host) : DispatchObject(host, true) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"IsQuiescent"};
        return names;
    }
    VARIANT Call(std::size_t, const Arguments& arguments) override {
        arguments.Expect(0);
        return Bool(host_.IsQuiescent());
    }
};

class ModelSpaceObject final : public DispatchObject {
public:
    explicit ModelSpaceObject(Host& host) : DispatchObject(host, true) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"Count"};
        return names;
    }
    VARIANT Call(std::size_t, const Arguments& arguments) override {
        arguments.Expect(0);
        return Int32(host_.ModelSpaceCount());
    }
};

class UtilityObject final : public DispatchObject {
public:
    explicit UtilityObject(Host& host) : DispatchObject(host, true) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"GetEntity"};
        return names;
    }
    // GetEntity(Object, PickedPoint, Prompt): the first two are out
    // parameters.
    VARIANT Call(std::size_t, const Arguments& arguments) override {
        arguments.Expect(3);
        const std::wstring prompt = arguments.Text(2);
        const std::optional<std::int64_t> pick = host_.NextPick(prompt);
        const Entity* entity = pick ? host_.Find(*pick) : nullptr;
        if (entity == nullptr) Fail(L"*キャンセル* 図形が選ばれませんでした");
        std::array<double, 3> point{};
        if (entity->kind == EntityKind::Text)
            point = entity->insertion;
        else if (!entity->points.empty())
            point = {entity->points[0][0], entity->points[0][1], 0};
        arguments.Put(1, Point(point));
        arguments.Put(0, Object(new EntityObject(host_, *entity)));
        return Empty();
    }
};

class TextStyleObject final : public DispatchObject {
public:
    TextStyleObject(Host& host, std::size_t index) : DispatchObject(host, true), index_(index) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"Name", L"GetFont"};
        return names;
    }
    // GetFont(TypeFace, Bold, Italic, Charset, PitchAndFamily): all out.
    VARIANT Call(std::size_t member, const Arguments& arguments) override {
        const TextStyle& style = host_.Styles()[index_];
        if (member == 0) {
            arguments.Expect(0);
            return Text(style.name);
        }
        arguments.Expect(5);
        arguments.Put(0, Text(style.typeface));
        arguments.Put(1, Bool(style.bold));
        arguments.Put(2, Bool(style.italic));
        arguments.Put(3, Int32(style.charset));
        arguments.Put(4, Int32(style.pitchAndFamily));
        return Empty();
    }

private:
    std::size_t index_;
};

class TextStylesObject final : public DispatchObject {
public:
    explicit TextStylesObject(Host& host) : DispatchObject(host, true) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"Count", L"Item"};
        return names;
    }
    VARIANT Call(std::size_t member, const Arguments& arguments) override {
        const auto& styles = host_.Styles();
        if (member == 0) {
            arguments.Expect(0);
            return Int32(static_cast<std::int32_t>(styles.size()));
        }
        arguments.Expect(1);
        // By number, or by name as AutoCAD's collections also take.
        if (arguments[0].vt == VT_BSTR) {
            const std::wstring name = arguments.Text(0);
            for (std::size_t at = 0; at < styles.size(); ++at)
                if (CompareStringOrdinal(name.c_str(), -1, styles[at].name.c_str(), -1, TRUE) == CSTR_EQUAL)
                    return Object(new TextStyleObject(host_, at));
            Fail(L"文字スタイル " + name + L" はありません");
        }
        VARIANT index = arguments.As(0, VT_I4);
        if (index.lVal < 0 || static_cast<std::size_t>(index.lVal) >= styles.size())
            Fail(L"文字スタイルの番号 " + std::to_wstring(index.lVal) + L" は範囲外です");
        return Object(new TextStyleObject(host_, static_cast<std::size_t>(index.lVal)));
    }
};

class DocumentObject final : public DispatchObject {
public:
    explicit DocumentObject(Host& host) : DispatchObject(host, true) {}

protected:
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"GetVariable",      L"SendCommand", L"ModelSpace",
                                                   L"ObjectIdToObject", L"Utility",     L"TextStyles"};
        return names;
    }
    VARIANT Call(std::size_t member, const Arguments& arguments) override {
        switch (member) {
        case 0: {
            arguments.Expect(1);
            const std::wstring name = arguments.Text(0);
            if (CompareStringOrdinal(name.c_str(), -1, L"CLAYER", -1, TRUE) != CSTR_EQUAL)
                Fail(L"システム変数 " + name + L" はありません");
            return Text(host_.script().clayer);
        }
        case 1:
            arguments.Expect(1);
            host_.SendCommand(arguments.Text(0));
            return Empty();
        case 2:
            arguments.Expect(0);
            return Object(new ModelSpaceObject(host_));
        case 3: {
            arguments.Expect(1);
            VARIANT id = arguments.As(0, VT_I8);
            const Entity* entity = host_.Find(id.llVal);
            if (entity == nullptr) Fail(L"オブジェクト ID " + std::to_wstring(id.llVal) + L" の図形はありません");
            return Object(new EntityObject(host_, *entity));
        }
        case 4:
            arguments.Expect(0);
            return Object(new UtilityObject(host_));
        default:
            arguments.Expect(0);
            return Object(new TextStylesObject(host_));
        }
    }
};

class ApplicationObject final : public DispatchObject {
public:
    ApplicationObject(Host& host, HWND window) : DispatchObject(host, false), window_(window) {}

protected:
    bool Offers(REFIID iid) const override {
        return IsEqualIID(iid, kApplicationIid) && !host_.Refuses(Interface::Application);
    }
    // No SendCommand here: AutoCAD has it on the document.
    std::span<const wchar_t* const> Names() const override {
        static constexpr const wchar_t* names[] = {L"ActiveDocument", L"HWND", L"GetAcadState"};
        return names;
    }
    VARIANT Call(std::size_t member, const Arguments& arguments) override {
        arguments.Expect(0);
        switch (member) {
        case 0:
            return Object(new DocumentObject(host_));
        case 1:
            return Int32(static_cast<std::int32_t>(reinterpret_cast<LONG_PTR>(window_)));
        default:
            return Object(new StateObject(host_));
        }
    }

private:
    HWND window_;
};

bool IsHostInterface(REFIID iid) {
    return IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kApplicationIid) || IsEqualIID(iid, kEntityIid) ||
           IsEqualIID(iid, kTextIid);
}

// Rejects the script's number of IDispatch::Invoke calls (method 6 of the
// host's interfaces); COM's own calls always go through.
class MessageFilter final : public IMessageFilter {
public:
    explicit MessageFilter(Host& host) : host_(host) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IMessageFilter)) return E_NOINTERFACE;
        *out = static_cast<IMessageFilter*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override {
        if (info != nullptr && info->wMethod == 6 && IsHostInterface(info->iid) && host_.RejectCall())
            return SERVERCALL_REJECTED;
        return SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    Host& host_;
    LONG references_ = 1;
};

}  // namespace

IDispatch* MakeApplication(Host& host, HWND window) { return new ApplicationObject(host, window); }

IMessageFilter* MakeMessageFilter(Host& host) { return new MessageFilter(host); }

}  // namespace rimtext::standin
