// The host CAD's objects (host/HostCad.h) on COM automation: the running
// application found by its ProgID in the running object table, every
// member called by name through IDispatch (AutoCAD's published model,
// which BricsCAD, AutoCAD and IJCAD share), every reference released when
// the object holding it goes.

#include "platform/windows/hostlink/ComHostLink.h"

#include <cctype>
#include <iterator>
#include <optional>

#include "base/Utf.h"
#include "platform/hostlink/HostLink.h"
#include "platform/windows/hostlink/IntelliCadProbe.h"

namespace rimtext {

namespace {

IID ParseIid(const char* text) {
    IID iid{};
    const std::wstring wide(text, text + std::char_traits<char>::length(text));
    IIDFromString(const_cast<LPOLESTR>(wide.c_str()), &iid);
    return iid;
}

bool SameProgId(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// BricsCAD's objects are asked for its interfaces as its own clients ask
// them; another host's are used through IDispatch.
ComHostInterfaces InterfacesOf(const ComHostLinkOptions& options) {
    if (options.interfaces) return *options.interfaces;
    if (!SameProgId(options.progId, kHostProgId)) return {};
    return BricscadInterfaces();
}

const IID* Or(const std::optional<IID>& iid) { return iid ? &*iid : nullptr; }

// What every object of one connector shares.
struct LinkContext {
    HostCallContext call;
    ComHostInterfaces interfaces;
};

class ComState final : public HostState {
public:
    explicit ComState(DispatchObject state) : state_(std::move(state)) {}
    bool IsQuiescent() override { return state_.Boolean("IsQuiescent"); }

private:
    DispatchObject state_;
};

// AutoCAD's AcAlignment as the TEXT's groups 72 and 73 hold it.
HostTextAlignment AlignmentOf(std::int32_t alignment, const DispatchObject& text) {
    static constexpr HostTextAlignment kAlignments[] = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},  // left, center, right, aligned, middle, fit
        {0, 3}, {1, 3}, {2, 3},                          // top left, center, right
        {0, 2}, {1, 2}, {2, 2},                          // middle left, center, right
        {0, 1}, {1, 1}, {2, 1},                          // bottom left, center, right
    };
    if (alignment < 0 || alignment >= static_cast<std::int32_t>(std::size(kAlignments)))
        text.BadResult("Alignment", "文字の位置合わせ (0 から 14)");
    return kAlignments[alignment];
}

class ComTextEntity final : public HostTextEntity {
public:
    explicit ComTextEntity(DispatchObject text) : text_(std::move(text)) {}
    std::int64_t ObjectId() override { return text_.Integer64("ObjectID"); }
    std::u16string TextStyleName() override { return text_.Text("StyleName"); }
    std::u16string Layer() override { return text_.Text("Layer"); }
    std::array<double, 3> InsertionPoint() override { return text_.Point("InsertionPoint"); }
    double Rotation() override { return text_.Real("Rotation"); }
    double Height() override { return text_.Real("Height"); }
    double WidthFactor() override { return text_.Real("ScaleFactor"); }
    double ObliqueAngle() override { return text_.Real("ObliqueAngle"); }
    std::u16string TextString() override { return text_.Text("TextString"); }
    std::int32_t TextGenerationFlags() override { return text_.Integer32("TextGenerationFlag"); }
    HostTextAlignment Alignment() override { return AlignmentOf(text_.Integer32("Alignment"), text_); }
    std::array<double, 3> TextAlignmentPoint() override { return text_.Point("TextAlignmentPoint"); }
    std::array<double, 3> Normal() override { return text_.Point("Normal"); }

private:
    DispatchObject text_;
};

class ComEntity final : public HostEntity {
public:
    ComEntity(DispatchObject entity, const LinkContext& link) : entity_(std::move(entity)), link_(link) {}
    std::u16string ClassName() override { return entity_.Text("ObjectName"); }
    void Erase() override { entity_.Call("Erase", nullptr, 0, nullptr); }
    std::unique_ptr<HostTextEntity> AsText() override {
        return std::make_unique<ComTextEntity>(entity_.As(Or(link_.interfaces.text), "文字図形"));
    }

private:
    DispatchObject entity_;
    const LinkContext& link_;
};

class ComObject final : public HostObject {
public:
    ComObject(DispatchObject object, const LinkContext& link) : object_(std::move(object)), link_(link) {}
    std::unique_ptr<HostEntity> AsEntity() override {
        return std::make_unique<ComEntity>(object_.As(Or(link_.interfaces.entity), "図形"), link_);
    }

private:
    DispatchObject object_;
    const LinkContext& link_;
};

class ComTextStyle final : public HostTextStyle {
public:
    explicit ComTextStyle(DispatchObject style) : style_(std::move(style)) {}
    std::u16string Name() override { return style_.Text("Name"); }
    HostFontDescription Font() override {
        // GetFont(TypeFace, Bold, Italic, Charset, PitchAndFamily): all
        // out parameters.
        Bstr typeface;
        VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_FALSE;
        LONG charset = 0, pitchAndFamily = 0;
        VARIANTARG arguments[5];
        for (VARIANTARG& argument : arguments) VariantInit(&argument);
        arguments[0].vt = VT_BYREF | VT_BSTR;
        arguments[0].pbstrVal = typeface.Out();
        arguments[1].vt = VT_BYREF | VT_BOOL;
        arguments[1].pboolVal = &bold;
        arguments[2].vt = VT_BYREF | VT_BOOL;
        arguments[2].pboolVal = &italic;
        arguments[3].vt = VT_BYREF | VT_I4;
        arguments[3].plVal = &charset;
        arguments[4].vt = VT_BYREF | VT_I4;
        arguments[4].plVal = &pitchAndFamily;
        style_.Call("GetFont", arguments, 5, nullptr);
        return HostFontDescription{typeface.Text(), bold != VARIANT_FALSE, italic != VARIANT_FALSE,
                                   static_cast<std::int32_t>(charset), static_cast<std::int32_t>(pitchAndFamily)};
    }

private:
    DispatchObject style_;
};

class ComTextStyles final : public HostTextStyles {
public:
    explicit ComTextStyles(DispatchObject styles) : styles_(std::move(styles)) {}
    std::int32_t Count() override { return styles_.Integer32("Count"); }
    std::unique_ptr<HostTextStyle> Item(std::int32_t index) override {
        VARIANTARG argument = Integer32Argument(index);
        return std::make_unique<ComTextStyle>(styles_.Object("Item", &argument, 1));
    }

private:
    DispatchObject styles_;
};

class ComUtility final : public HostUtility {
public:
    ComUtility(DispatchObject utility, const LinkContext& link) : utility_(std::move(utility)), link_(link) {}
    std::unique_ptr<HostObject> PickEntity(const std::u16string& prompt) override {
        // GetEntity(Object, PickedPoint, Prompt): the object and the point
        // come back through out parameters; the point is not used.
        Bstr text(prompt);
        ComRef<IDispatch> picked;
        Variant point;
        VARIANTARG arguments[3];
        VariantInit(&arguments[0]);
        arguments[0].vt = VT_BYREF | VT_DISPATCH;
        arguments[0].ppdispVal = picked.Out();
        VariantInit(&arguments[1]);
        arguments[1].vt = VT_BYREF | VT_VARIANT;
        arguments[1].pvarVal = point.Out();
        arguments[2] = BstrArgument(text.Get());
        utility_.Call("GetEntity", arguments, 3, nullptr);
        if (!picked) utility_.BadResult("GetEntity", "図形");
        return std::make_unique<ComObject>(DispatchObject(std::move(picked), utility_.Context()), link_);
    }

private:
    DispatchObject utility_;
    const LinkContext& link_;
};

class ComDocument final : public HostDocument {
public:
    ComDocument(DispatchObject document, const LinkContext& link) : document_(std::move(document)), link_(link) {}
    std::u16string GetVariable(const std::u16string& name) override {
        Bstr text(name);
        VARIANTARG argument = BstrArgument(text.Get());
        Variant value;
        document_.Call("GetVariable", &argument, 1, value.Out());
        return document_.TextOf(value.Get(), "GetVariable");
    }
    std::unique_ptr<HostObject> ObjectForId(std::int64_t objectId) override {
        VARIANTARG argument = Integer64Argument(objectId);
        return std::make_unique<ComObject>(document_.Object("ObjectIdToObject", &argument, 1), link_);
    }
    std::unique_ptr<HostUtility> Utility() override {
        return std::make_unique<ComUtility>(document_.Object("Utility"), link_);
    }
    std::unique_ptr<HostTextStyles> TextStyles() override {
        return std::make_unique<ComTextStyles>(document_.Object("TextStyles"));
    }
    std::int32_t ModelSpaceCount() override { return document_.Object("ModelSpace").Integer32("Count"); }
    // The command line belongs to the drawing in the published model.
    void SendCommand(const std::u16string& commandText) {
        Bstr text(commandText);
        VARIANTARG argument = BstrArgument(text.Get());
        document_.Call("SendCommand", &argument, 1, nullptr);
    }

private:
    DispatchObject document_;
    const LinkContext& link_;
};

class ComApplication final : public HostApplication {
public:
    ComApplication(DispatchObject application, const LinkContext& link)
        : application_(std::move(application)), link_(link) {}
    std::unique_ptr<HostDocument> ActiveDocument() override {
        return std::make_unique<ComDocument>(application_.Object("ActiveDocument"), link_);
    }
    std::int32_t MainWindowHandle() override {
        // A window handle's significant bits fit in 32 even in a 64-bit
        // host, which hands it out as a 64-bit integer.
        return static_cast<std::int32_t>(application_.Integer64("HWND"));
    }
    void SendCommand(const std::u16string& commandText) override {
        Bstr text(commandText);
        VARIANTARG argument = BstrArgument(text.Get());
        // AutoCAD's model has SendCommand on the document, not on the
        // application: a host that does not know it there gets it through
        // its active document.
        if (application_.TryCall("SendCommand", &argument, 1, nullptr)) return;
        ComDocument(application_.Object("ActiveDocument"), link_).SendCommand(commandText);
    }
    std::unique_ptr<HostState> GetState() override {
        return std::make_unique<ComState>(application_.Object("GetAcadState"));
    }

private:
    DispatchObject application_;
    const LinkContext& link_;
};

CLSID ClassOf(const std::string& progId) {
    const std::u16string name = Utf8ToUtf16(progId);
    const std::wstring wide(name.begin(), name.end());
    CLSID clsid{};
    const HRESULT result = CLSIDFromProgID(wide.c_str(), &clsid);
    if (SUCCEEDED(result)) return clsid;
    if (result == CO_E_CLASSSTRING || result == REGDB_E_CLASSNOTREG || result == REGDB_E_READREGDB)
        throw HostNotRegistered("クラス文字列が無効です: " + progId + " は登録されていません (" + ComErrorCode(result) +
                                ")");
    throw HostError("ホスト CAD (" + progId + ") のクラスを調べられません: " + ComErrorText(result));
}

}  // namespace

ComHostInterfaces BricscadInterfaces() {
    return {ParseIid(kHostApplicationIid), ParseIid(kHostEntityIid), ParseIid(kHostTextIid)};
}

struct ComHostConnector::Link {
    explicit Link(const ComHostLinkOptions& options) : filter(options.busyLimit) {
        context.call.progId = options.progId;
        context.call.busyLimit = options.busyLimit;
        context.interfaces = InterfacesOf(options);
    }
    ComApartment apartment;
    BusyHostFilter filter;
    LinkContext context;
};

ComHostConnector::ComHostConnector(ComHostLinkOptions options) : options_(std::move(options)) {}

ComHostConnector::~ComHostConnector() = default;

ComHostConnector::Link& ComHostConnector::Connect() {
    if (!link_) link_ = std::make_unique<Link>(options_);
    return *link_;
}

bool ComHostConnector::IsCadRunning() {
    Connect();
    const CLSID clsid = ClassOf(options_.progId);
    ComRef<IUnknown> running;
    return SUCCEEDED(GetActiveObject(clsid, nullptr, running.Out())) && running;
}

std::unique_ptr<HostApplication> ComHostConnector::GetApplication() {
    Link& link = Connect();
    const CLSID clsid = ClassOf(options_.progId);
    ComRef<IUnknown> running;
    const HRESULT result = GetActiveObject(clsid, nullptr, running.Out());
    if (FAILED(result) || !running)
        throw HostError("ホスト CAD (" + options_.progId + ") が起動していません: " + ComErrorText(result));
    ComRef<IDispatch> dispatch;
    const HRESULT asked = running->QueryInterface(IID_IDispatch, dispatch.OutVoid());
    if (FAILED(asked) || !dispatch)
        throw HostError("ホスト CAD (" + options_.progId +
                        ") のアプリケーションは求めたインターフェイスを持っていません: " + ComErrorText(asked));
    DispatchObject application(std::move(dispatch), &link.context.call);
    return std::make_unique<ComApplication>(application.As(Or(link.context.interfaces.application), "アプリケーション"),
                                            link.context);
}

std::unique_ptr<HostConnector> ConnectHostCad(const HostLinkOptions& options) {
    ComHostLinkOptions com;
    com.progId = options.progId;
    return std::make_unique<ComHostConnector>(std::move(com));
}

IcadProbe& DesktopIntelliCadProbe() {
    static IntelliCadProbe probe;
    return probe;
}

}  // namespace rimtext
