#include "platform/linux/hostlink/HostTransport.h"

#include <limits>

#include "base/Utf.h"

namespace rimtext {

namespace {

using ConnectionPtr = std::shared_ptr<HostConnection>;
using Json = HostConnection::Json;

// Checks of the host's answers: a wrong type is the host's fault and ends
// the command like any other failing call.
[[noreturn]] void BadResult(const char* method, const char* expected) {
    throw HostError(std::string("ホスト CAD の ") + method + " の結果が " + expected + " ではありません");
}

std::u16string ToText(const Json& value, const char* method) {
    if (!value.is_string()) BadResult(method, "文字列");
    return Utf8ToUtf16(value.get<std::string>());
}

double AsReal(const Json& value, const char* method) {
    if (!value.is_number()) BadResult(method, "数値");
    return value.get<double>();
}

std::int64_t AsInteger(const Json& value, const char* method) {
    if (!value.is_number_integer()) BadResult(method, "整数");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
        BadResult(method, "64 ビット整数");
    return value.get<std::int64_t>();
}

std::int32_t AsInteger32(const Json& value, const char* method) {
    const std::int64_t v = AsInteger(value, method);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        BadResult(method, "32 ビット整数");
    return static_cast<std::int32_t>(v);
}

bool AsBoolean(const Json& value, const char* method) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;  // 0 false, else true
    BadResult(method, "真偽値");
}

std::int64_t AsRef(const Json& value, const char* method) {
    if (!value.is_object() || !value.contains("ref")) BadResult(method, "オブジェクト");
    const std::int64_t ref = AsInteger(value["ref"], method);
    if (ref <= 0) BadResult(method, "オブジェクト");
    return ref;
}

std::string Utf8(const std::u16string& text) { return Utf16ToUtf8(text); }

// A host object: a reference held by the host for this connection.
class RemoteObject {
public:
    RemoteObject(ConnectionPtr connection, std::int64_t ref) : connection_(std::move(connection)), ref_(ref) {}
    ~RemoteObject() { connection_->Release(ref_); }
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

protected:
    Json Call(const char* method, Json args = Json::array()) {
        return connection_->Call(ref_, method, std::move(args));
    }
    template <class T>
    std::unique_ptr<T> Object(const char* method, Json args = Json::array()) {
        return std::make_unique<T>(connection_, AsRef(Call(method, std::move(args)), method));
    }
    ConnectionPtr connection_;
    std::int64_t ref_;
};

class RemoteState final : public RemoteObject, public HostState {
public:
    using RemoteObject::RemoteObject;
    bool IsQuiescent() override { return AsBoolean(Call("IsQuiescent"), "IsQuiescent"); }
};

class RemoteTextEntity final : public RemoteObject, public HostTextEntity {
public:
    using RemoteObject::RemoteObject;
    std::int64_t ObjectId() override { return AsInteger(Call("ObjectID"), "ObjectID"); }
    std::u16string TextStyleName() override { return ToText(Call("StyleName"), "StyleName"); }
    std::u16string Layer() override { return ToText(Call("Layer"), "Layer"); }
    std::array<double, 3> InsertionPoint() override {
        const Json point = Call("InsertionPoint");
        if (!point.is_array() || point.size() != 3) BadResult("InsertionPoint", "3 つの数値の配列");
        return {AsReal(point[0], "InsertionPoint"), AsReal(point[1], "InsertionPoint"),
                AsReal(point[2], "InsertionPoint")};
    }
    double Rotation() override { return AsReal(Call("Rotation"), "Rotation"); }
    double Height() override { return AsReal(Call("Height"), "Height"); }
    double WidthFactor() override { return AsReal(Call("ScaleFactor"), "ScaleFactor"); }
    double ObliqueAngle() override { return AsReal(Call("ObliqueAngle"), "ObliqueAngle"); }
    std::u16string TextString() override { return ToText(Call("TextString"), "TextString"); }
    HostTextAlignment Alignment() override {
        const Json alignment = Call("Alignment");
        if (!alignment.is_object() || !alignment.contains("horizontal") || !alignment.contains("vertical"))
            BadResult("Alignment", "文字の位置合わせ");
        return {AsInteger32(alignment["horizontal"], "Alignment"), AsInteger32(alignment["vertical"], "Alignment")};
    }
    std::array<double, 3> TextAlignmentPoint() override {
        const Json point = Call("TextAlignmentPoint");
        if (!point.is_array() || point.size() != 3) BadResult("TextAlignmentPoint", "3 つの数値の配列");
        return {AsReal(point[0], "TextAlignmentPoint"), AsReal(point[1], "TextAlignmentPoint"),
                AsReal(point[2], "TextAlignmentPoint")};
    }
    std::int32_t TextGenerationFlags() override {
        return AsInteger32(Call("TextGenerationFlag"), "TextGenerationFlag");
    }
    std::array<double, 3> Normal() override {
        const Json vector = Call("Normal");
        if (!vector.is_array() || vector.size() != 3) BadResult("Normal", "3 つの数値の配列");
        return {AsReal(vector[0], "Normal"), AsReal(vector[1], "Normal"), AsReal(vector[2], "Normal")};
    }
};

class RemoteEntity final : public RemoteObject, public HostEntity {
public:
    using RemoteObject::RemoteObject;
    std::u16string ClassName() override { return ToText(Call("ObjectName"), "ObjectName"); }
    void Erase() override { Call("Erase"); }
    std::unique_ptr<HostTextEntity> AsText() override {
        return Object<RemoteTextEntity>("QueryInterface", Json::array({kHostTextIid}));
    }
};

// The pick's object and the object looked up by id: asked for the entity
// interface before anything else.
class RemotePlainObject final : public RemoteObject, public HostObject {
public:
    using RemoteObject::RemoteObject;
    std::unique_ptr<HostEntity> AsEntity() override {
        return Object<RemoteEntity>("QueryInterface", Json::array({kHostEntityIid}));
    }
};

class RemoteTextStyle final : public RemoteObject, public HostTextStyle {
public:
    using RemoteObject::RemoteObject;
    std::u16string Name() override { return ToText(Call("Name"), "Name"); }
    HostFontDescription Font() override {
        const Json font = Call("GetFont");
        if (!font.is_object()) BadResult("GetFont", "フォントの記述");
        auto field = [&](const char* name) -> const Json& {
            if (!font.contains(name)) BadResult("GetFont", "フォントの記述");
            return font[name];
        };
        return HostFontDescription{ToText(field("typeface"), "GetFont"), AsBoolean(field("bold"), "GetFont"),
                                   AsBoolean(field("italic"), "GetFont"), AsInteger32(field("charset"), "GetFont"),
                                   AsInteger32(field("pitchAndFamily"), "GetFont")};
    }
};

class RemoteTextStyles final : public RemoteObject, public HostTextStyles {
public:
    using RemoteObject::RemoteObject;
    std::int32_t Count() override { return AsInteger32(Call("Count"), "Count"); }
    std::unique_ptr<HostTextStyle> Item(std::int32_t index) override {
        return Object<RemoteTextStyle>("Item", Json::array({index}));
    }
};

class RemoteUtility final : public RemoteObject, public HostUtility {
public:
    using RemoteObject::RemoteObject;
    std::unique_ptr<HostObject> PickEntity(const std::u16string& prompt) override {
        const Json picked = Call("GetEntity", Json::array({Utf8(prompt)}));
        if (!picked.is_object() || !picked.contains("entity")) BadResult("GetEntity", "図形");
        // The picked point comes along but is not used.
        return std::make_unique<RemotePlainObject>(connection_, AsRef(picked["entity"], "GetEntity"));
    }
};

class RemoteDocument final : public RemoteObject, public HostDocument {
public:
    using RemoteObject::RemoteObject;
    std::u16string GetVariable(const std::u16string& name) override {
        const Json value = Call("GetVariable", Json::array({Utf8(name)}));
        if (value.is_string()) return Utf8ToUtf16(value.get<std::string>());
        if (value.is_number()) return Utf8ToUtf16(value.dump());
        BadResult("GetVariable", "文字列");
    }
    std::unique_ptr<HostObject> ObjectForId(std::int64_t objectId) override {
        return Object<RemotePlainObject>("ObjectIdToObject", Json::array({objectId}));
    }
    std::unique_ptr<HostUtility> Utility() override { return Object<RemoteUtility>("Utility"); }
    std::unique_ptr<HostTextStyles> TextStyles() override { return Object<RemoteTextStyles>("TextStyles"); }
    std::int32_t ModelSpaceCount() override { return AsInteger32(Call("ModelSpaceCount"), "ModelSpaceCount"); }
};

class RemoteApplication final : public RemoteObject, public HostApplication {
public:
    using RemoteObject::RemoteObject;
    std::unique_ptr<HostDocument> ActiveDocument() override { return Object<RemoteDocument>("ActiveDocument"); }
    std::int32_t MainWindowHandle() override { return AsInteger32(Call("HWND"), "HWND"); }
    void SendCommand(const std::u16string& commandText) override {
        Call("SendCommand", Json::array({Utf8(commandText)}));
    }
    std::unique_ptr<HostState> GetState() override { return Object<RemoteState>("GetAcadState"); }
};

}  // namespace

SocketHostConnector::SocketHostConnector(HostTransportOptions options) : options_(std::move(options)) {}

bool SocketHostConnector::IsCadRunning() { return HostConnection::IsRunning(options_); }

std::unique_ptr<HostApplication> SocketHostConnector::GetApplication() {
    const std::shared_ptr<HostConnection> connection = HostConnection::Open(options_);
    if (!connection) throw HostError("ホスト CAD (" + options_.progId + ") が起動していません");
    const char* method = "GetActiveObject";
    const std::int64_t ref = AsRef(connection->Call(0, method, Json::array({options_.progId})), method);
    // The running object, asked for the application interface; the first
    // reference is released when `unknown` goes.
    const auto unknown = std::make_unique<RemoteApplication>(connection, ref);
    return std::make_unique<RemoteApplication>(
        connection,
        AsRef(connection->Call(ref, "QueryInterface", Json::array({kHostApplicationIid})), "QueryInterface"));
}

}  // namespace rimtext
