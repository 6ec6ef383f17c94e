// The COM stand-in host as a client of the host's automation meets it:
// found through CLSIDFromProgID and the running object table, asked for the
// host's interfaces, every member called through IDispatch by name from
// another process. Each test gives its stand-in a ProgID of its own, so
// that the tests can run at once.

#include "tests/hostlink/StandInComHost.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "tests/hostlink/standin/StandInIdentity.h"

namespace rimtext::test {
namespace {

using standin::kApplicationIid;
using standin::kEntityIid;
using standin::kTextIid;

// One reference, released on destruction.
template <typename T>
class Com {
public:
    Com() = default;
    explicit Com(T* object) : object_(object) {}
    ~Com() { Reset(); }
    Com(Com&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Com& operator=(Com&& other) noexcept {
        if (this != &other) {
            Reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    T** Out() {
        Reset();
        return &object_;
    }
    void Reset() {
        if (object_ != nullptr) object_->Release();
        object_ = nullptr;
    }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&value_); }
    explicit Variant(const std::wstring& text) : Variant() {
        value_.vt = VT_BSTR;
        value_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
    static Variant Int32(LONG number) {
        Variant value;
        value.value_.vt = VT_I4;
        value.value_.lVal = number;
        return value;
    }
    static Variant Reference(VARTYPE type, void* target) {
        Variant value;
        value.value_.vt = static_cast<VARTYPE>(VT_BYREF | type);
        value.value_.byref = target;
        return value;
    }
    ~Variant() { VariantClear(&value_); }
    Variant(Variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }
    Variant& operator=(Variant&&) = delete;
    VARIANT* operator&() { return &value_; }
    const VARIANT& operator*() const { return value_; }
    const VARIANT* operator->() const { return &value_; }

private:
    VARIANT value_;
};

struct CallResult {
    HRESULT result = E_FAIL;
    Variant value;
    std::wstring description;
};

std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// A member called by name, its arguments in the caller's order (IDispatch
// gets them reversed).
CallResult Invoke(IDispatch* object, const wchar_t* name, std::vector<Variant> arguments = {}) {
    CallResult call;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    call.result = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(call.result)) return call;
    std::vector<VARIANT> reversed;
    for (auto at = arguments.rbegin(); at != arguments.rend(); ++at) reversed.push_back(**at);
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT argumentError = 0;
    call.result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &params,
                                 &call.value, &exception, &argumentError);
    if (exception.bstrDescription != nullptr)
        call.description.assign(exception.bstrDescription, SysStringLen(exception.bstrDescription));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return call;
}

CallResult Succeeding(IDispatch* object, const wchar_t* name, std::vector<Variant> arguments = {}) {
    CallResult call = Invoke(object, name, std::move(arguments));
    if (FAILED(call.result))
        throw std::runtime_error(Utf8(name) + " failed: " + Hex(call.result) + " " + Utf8(call.description));
    return call;
}

Com<IDispatch> Object(IDispatch* object, const wchar_t* name, std::vector<Variant> arguments = {}) {
    CallResult call = Succeeding(object, name, std::move(arguments));
    if (call.value->vt != VT_DISPATCH || call.value->pdispVal == nullptr)
        throw std::runtime_error(Utf8(name) + " gave no object");
    Com<IDispatch> result;
    call.value->pdispVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(result.Out()));
    return result;
}

std::wstring Text(IDispatch* object, const wchar_t* name) {
    CallResult call = Succeeding(object, name);
    if (call.value->vt != VT_BSTR) throw std::runtime_error(Utf8(name) + " gave no text");
    return std::wstring(call.value->bstrVal, SysStringLen(call.value->bstrVal));
}

LONG Int32(IDispatch* object, const wchar_t* name) {
    CallResult call = Succeeding(object, name);
    if (call.value->vt != VT_I4) throw std::runtime_error(Utf8(name) + " gave no VT_I4");
    return call.value->lVal;
}

std::vector<double> Reals(const VARIANT& value) {
    if (value.vt != (VT_ARRAY | VT_R8) || value.parray == nullptr) throw std::runtime_error("no array of reals");
    LONG low = 0;
    LONG high = -1;
    SafeArrayGetLBound(value.parray, 1, &low);
    SafeArrayGetUBound(value.parray, 1, &high);
    std::vector<double> reals;
    for (LONG at = low; at <= high; ++at) {
        double real = 0;
        SafeArrayGetElement(value.parray, &at, &real);
        reals.push_back(real);
    }
    return reals;
}

template <typename Interface = IDispatch>
Com<Interface> Query(IUnknown* object, REFIID iid, HRESULT* result = nullptr) {
    Com<Interface> answer;
    const HRESULT got = object->QueryInterface(iid, reinterpret_cast<void**>(answer.Out()));
    if (result != nullptr) *result = got;
    return answer;
}

class StandInComHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!StandInComHost::CanMakeWindows())
            GTEST_SKIP() << "Wine cannot make windows here (no display): run under xvfb-run, as "
                            "tools/build-windows.sh does";
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        initialised_ = true;
    }
    void TearDown() override {
        if (initialised_) CoUninitialize();
    }

    // The running object of `progId`, as a client finds it.
    static Com<IUnknown> Running(const std::wstring& progId) {
        CLSID clsid{};
        HRESULT result = CLSIDFromProgID(progId.c_str(), &clsid);
        if (FAILED(result)) throw std::runtime_error("CLSIDFromProgID: " + Hex(result));
        Com<IUnknown> object;
        result = GetActiveObject(clsid, nullptr, object.Out());
        if (FAILED(result)) throw std::runtime_error("GetActiveObject: " + Hex(result));
        return object;
    }
    static Com<IDispatch> Application(const std::wstring& progId) {
        HRESULT result = E_FAIL;
        Com<IDispatch> application = Query(Running(progId).get(), kApplicationIid, &result);
        if (FAILED(result)) throw std::runtime_error("QueryInterface(application): " + Hex(result));
        return application;
    }

private:
    bool initialised_ = false;
};

// A lettering file as CAD mode inserts it: R12, its layer in the drawing's
// code page (Shift-JIS), a closed POLYLINE and a LINE.
const char kLettering[] =
    "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_932\r\n"
    "  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n"
    "  0\r\nPOLYLINE\r\n  8\r\n\x91\xDC\x95\xB6\x8E\x9A\r\n 66\r\n     1\r\n 70\r\n     1\r\n"
    "  0\r\nVERTEX\r\n  8\r\n\x91\xDC\x95\xB6\x8E\x9A\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n"
    "  0\r\nVERTEX\r\n  8\r\n\x91\xDC\x95\xB6\x8E\x9A\r\n 10\r\n2.0\r\n 20\r\n0.0\r\n"
    "  0\r\nVERTEX\r\n  8\r\n\x91\xDC\x95\xB6\x8E\x9A\r\n 10\r\n2.0\r\n 20\r\n1.0\r\n"
    "  0\r\nSEQEND\r\n  8\r\n\x91\xDC\x95\xB6\x8E\x9A\r\n"
    "  0\r\nLINE\r\n  8\r\nhatch\r\n 10\r\n1.0\r\n 20\r\n0.25\r\n 11\r\n3.0\r\n 21\r\n4.0\r\n"
    "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

struct InsertCase {
    std::string name;
    std::string script;  // beyond the ProgID and the drawing's two entities
    std::wstring input;  // after the file name
    bool fileThere = true;
    bool inserted = true;
    double x = 0, y = 0, degrees = 0;
};

void PrintTo(const InsertCase& row, std::ostream* out) { *out << row.name; }

class StandInInsertTest : public StandInComHostTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(StandInInsertTest, SendCommandInsertsTheFileAfterTheBusyPolls) {
    const InsertCase& c = GetParam();
    StandInComHost host("progid\tRimtextStandIn.Insert" + c.name +
                        "\ntext\t1\t0\tStandard\t0\t0\t0\t0\t2.5\t1\t0\t0\t0\t0\t0\t0\tA\n"
                        "line\t2\t0\t0\t0\t1\t1\n" +
                        c.script);
    const std::filesystem::path file = host.Folder() / L"袋文字.dxf";
    if (c.fileThere) {
        std::FILE* out = _wfopen(file.c_str(), L"wb");
        ASSERT_NE(nullptr, out);
        std::fwrite(kLettering, 1, sizeof kLettering - 1, out);
        std::fclose(out);
    }
    const std::wstring command = L"-INSERT \"*" + file.wstring() + L"\"\r" + c.input;
    {
        Com<IDispatch> application = Application(host.ProgId());
        Com<IDispatch> document = Object(application.get(), L"ActiveDocument");
        Com<IDispatch> modelSpace = Object(document.get(), L"ModelSpace");
        ASSERT_EQ(2, Int32(modelSpace.get(), L"Count"));
        EXPECT_EQ(2, host.WaitForDump([](const StandInDump& d) { return d.liveObjects == 2; }).liveObjects)
            << "the document and its model space";
        Succeeding(document.get(), L"SendCommand", [&] {
            std::vector<Variant> arguments;
            arguments.emplace_back(command);
            return arguments;
        }());
        // Busy for the script's two polls, each through a State of its own.
        std::vector<bool> polls;
        while (polls.size() < 10) {
            Com<IDispatch> state = Object(application.get(), L"GetAcadState");
            CallResult quiescent = Succeeding(state.get(), L"IsQuiescent");
            ASSERT_EQ(VT_BOOL, quiescent.value->vt);
            polls.push_back(quiescent.value->boolVal == VARIANT_TRUE);
            if (polls.back()) break;
        }
        EXPECT_EQ((std::vector<bool>{false, false, true}), polls);
        EXPECT_EQ(c.inserted ? 4 : 2, Int32(modelSpace.get(), L"Count"));
    }

    const StandInDump dump = host.WaitForDump([](const StandInDump& d) { return d.liveObjects == 0; });
    EXPECT_EQ(0, dump.liveObjects) << "objects the client released are gone";
    std::string shown = Utf8(command);
    for (std::size_t at; (at = shown.find('\r')) != std::string::npos;) shown.replace(at, 1, "\\r");
    EXPECT_EQ(std::vector<std::string>{shown}, dump.commands);
    ASSERT_EQ(c.inserted ? 4u : 2u, dump.entities.size());
    if (!c.inserted) {
        EXPECT_EQ(1u, dump.logs.size());
        return;
    }
    const double angle = c.degrees * std::numbers::pi / 180;
    auto moved = [&](double x, double y) {
        return std::pair{x * std::cos(angle) - y * std::sin(angle) + c.x,
                         x * std::sin(angle) + y * std::cos(angle) + c.y};
    };
    const StandInDump::Entity& polyline = dump.entities[2];
    EXPECT_EQ(3, polyline.id);
    EXPECT_EQ("AcDbPolyline", polyline.objectName);
    EXPECT_EQ("袋文字", polyline.layer);
    EXPECT_TRUE(polyline.closed);
    const double outline[] = {0, 0, 2, 0, 2, 1};
    ASSERT_EQ(6u, polyline.coordinates.size());
    for (std::size_t at = 0; at < 6; at += 2) {
        const auto [x, y] = moved(outline[at], outline[at + 1]);
        EXPECT_NEAR(x, polyline.coordinates[at], 1e-12) << "vertex " << at / 2;
        EXPECT_NEAR(y, polyline.coordinates[at + 1], 1e-12) << "vertex " << at / 2;
    }
    const StandInDump::Entity& line = dump.entities[3];
    EXPECT_EQ("AcDbLine", line.objectName);
    EXPECT_EQ("hatch", line.layer);
    ASSERT_EQ(4u, line.coordinates.size());
    const auto [x1, y1] = moved(1, 0.25);
    const auto [x2, y2] = moved(3, 4);
    EXPECT_NEAR(x1, line.coordinates[0], 1e-12);
    EXPECT_NEAR(y1, line.coordinates[1], 1e-12);
    EXPECT_NEAR(x2, line.coordinates[2], 1e-12);
    EXPECT_NEAR(y2, line.coordinates[3], 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Inserts, StandInInsertTest,
    ::testing::Values(InsertCase{"Interactive", "insert-point\t10\t-20\n", L"S 1 R 0\r", true, true, 10, -20, 0},
                      InsertCase{"AtAPointTurned", "", L"5,-2.5\r1\r90\r", true, true, 5, -2.5, 90},
                      InsertCase{"ExponentNumbers", "", L"1.5E-7,2E+1\r1\r-4.5E+1\r", true, true, 1.5e-7, 20, -45},
                      InsertCase{"Cancelled", "cancel-inserts\n", L"S 1 R 0\r", true, false},
                      InsertCase{"FileMissing", "", L"S 1 R 0\r", false, false}),
    [](const auto& row) { return row.param.name; });

TEST_F(StandInComHostTest, GetEntityAnswersThePicksOfTheScriptThenCancels) {
    StandInComHost host(
        "progid\tRimtextStandIn.Pick\n"
        "text\t42\t看板\tGothic\t1.5\t-2\t0.25\t0.5\t3\t0.8\t0.1\t2\t9\t4\t5\t0\t袋文字 Ab\n"
        "line\t7\t0\t0\t0\t1\t1\n"
        "pick\t42\npick\t7\npick\tcancel\n");
    Com<IDispatch> application = Application(host.ProgId());
    Com<IDispatch> utility = Object(Object(application.get(), L"ActiveDocument").get(), L"Utility");
    const std::wstring prompt = L"変換する文字を選んでください";
    auto pick = [&](IDispatch** picked, VARIANT* point) {
        std::vector<Variant> arguments;
        arguments.push_back(Variant::Reference(VT_DISPATCH, picked));
        arguments.push_back(Variant::Reference(VT_VARIANT, point));
        arguments.emplace_back(prompt);
        return Invoke(utility.get(), L"GetEntity", std::move(arguments));
    };

    {
        Com<IDispatch> picked;
        Variant point;
        CallResult call = pick(picked.Out(), &point);
        ASSERT_EQ(S_OK, call.result) << Utf8(call.description);
        ASSERT_TRUE(picked);
        EXPECT_EQ((std::vector<double>{1.5, -2, 0.25}), Reals(*point));
        Com<IDispatch> entity = Query(picked.get(), kEntityIid);
        ASSERT_TRUE(entity);
        EXPECT_EQ(L"AcDbText", Text(entity.get(), L"ObjectName"));
        Com<IDispatch> text = Query(entity.get(), kTextIid);
        ASSERT_TRUE(text);
        CallResult id = Succeeding(text.get(), L"ObjectID");
        ASSERT_EQ(VT_I8, id.value->vt);
        EXPECT_EQ(42, id.value->llVal);
        EXPECT_EQ(L"袋文字 Ab", Text(text.get(), L"textstring")) << "names are looked up in any case";
        EXPECT_EQ(L"看板", Text(text.get(), L"Layer"));
        EXPECT_EQ(L"Gothic", Text(text.get(), L"StyleName"));
        EXPECT_EQ((std::vector<double>{1.5, -2, 0.25}), Reals(*Succeeding(text.get(), L"InsertionPoint").value));
        EXPECT_EQ((std::vector<double>{4, 5, 0}), Reals(*Succeeding(text.get(), L"TextAlignmentPoint").value));
        EXPECT_EQ((std::vector<double>{0, 0, 1}), Reals(*Succeeding(text.get(), L"Normal").value));
        const std::pair<const wchar_t*, double> reals[] = {
            {L"Rotation", 0.5}, {L"Height", 3}, {L"ScaleFactor", 0.8}, {L"ObliqueAngle", 0.1}};
        for (const auto& [name, expected] : reals) {
            CallResult value = Succeeding(text.get(), name);
            ASSERT_EQ(VT_R8, value.value->vt) << Utf8(name);
            EXPECT_EQ(expected, value.value->dblVal) << Utf8(name);
        }
        EXPECT_EQ(2, Int32(text.get(), L"TextGenerationFlag"));
        EXPECT_EQ(9, Int32(text.get(), L"Alignment"));
    }
    {
        Com<IDispatch> picked;
        Variant point;
        ASSERT_EQ(S_OK, pick(picked.Out(), &point).result);
        Com<IDispatch> entity = Query(picked.get(), kEntityIid);
        ASSERT_TRUE(entity);
        EXPECT_EQ(L"AcDbLine", Text(entity.get(), L"ObjectName"));
        HRESULT result = S_OK;
        EXPECT_FALSE(Query(picked.get(), kTextIid, &result));
        EXPECT_EQ(E_NOINTERFACE, result) << "a LINE is no TEXT";
        EXPECT_EQ(DISP_E_UNKNOWNNAME, Invoke(entity.get(), L"TextString").result);
    }
    for (int cancel = 0; cancel < 2; ++cancel) {
        Com<IDispatch> picked;
        Variant point;
        CallResult call = pick(picked.Out(), &point);
        EXPECT_EQ(DISP_E_EXCEPTION, call.result) << "the script's cancel, then no picks left";
        EXPECT_FALSE(call.description.empty());
        EXPECT_FALSE(picked);
    }
    EXPECT_EQ(std::vector<std::string>(4, Utf8(prompt)), host.Dump().prompts);
}

TEST_F(StandInComHostTest, RejectsTheScriptsNumberOfInvokeCallsAndOnlyThose) {
    StandInComHost host("progid\tRimtextStandIn.Reject\nreject-calls\t2\n");
    // Finding the object and asking for its interface is COM's plumbing:
    // never rejected.
    Com<IDispatch> application = Application(host.ProgId());
    EXPECT_EQ(RPC_E_CALL_REJECTED, Invoke(application.get(), L"HWND").result);
    EXPECT_EQ(RPC_E_CALL_REJECTED, Invoke(application.get(), L"HWND").result);
    EXPECT_EQ(static_cast<LONG>(reinterpret_cast<LONG_PTR>(host.Window())), Int32(application.get(), L"HWND"));
    EXPECT_EQ(2, host.Dump().rejected);
}

TEST_F(StandInComHostTest, EraseTakesTheEntityOutOfTheDrawing) {
    StandInComHost host(
        "progid\tRimtextStandIn.Erase\n"
        "text\t42\t0\tStandard\t0\t0\t0\t0\t2.5\t1\t0\t0\t0\t0\t0\t0\tA\n"
        "mtext\t8\t0\t{\\fArial;B}\n"
        "line\t7\t0\t0\t0\t1\t1\n");
    Com<IDispatch> application = Application(host.ProgId());
    Com<IDispatch> document = Object(application.get(), L"ActiveDocument");
    auto lookUp = [&](Variant id) {
        std::vector<Variant> arguments;
        arguments.push_back(std::move(id));
        return Invoke(document.get(), L"ObjectIdToObject", std::move(arguments));
    };
    {
        CallResult found = lookUp(Variant::Int32(7));
        ASSERT_EQ(S_OK, found.result) << Utf8(found.description);
        Com<IDispatch> line = Query(found.value->pdispVal, kEntityIid);
        ASSERT_TRUE(line);
        Succeeding(line.get(), L"Erase");
        EXPECT_EQ(DISP_E_EXCEPTION, Invoke(line.get(), L"ObjectName").result) << "the entity is gone";
    }
    EXPECT_EQ(2, Int32(Object(document.get(), L"ModelSpace").get(), L"Count"));
    CallResult erased = lookUp(Variant(L"7"));
    EXPECT_EQ(DISP_E_EXCEPTION, erased.result);
    EXPECT_FALSE(erased.description.empty());
    // Any id that converts to VT_I8 is taken.
    CallResult text = lookUp(Variant(L"42"));
    ASSERT_EQ(S_OK, text.result);
    EXPECT_EQ(L"AcDbText", Text(Query(text.value->pdispVal, kEntityIid).get(), L"ObjectName"));
    CallResult mtext = lookUp(Variant::Int32(8));
    ASSERT_EQ(S_OK, mtext.result);
    EXPECT_EQ(L"AcDbMText", Text(Query(mtext.value->pdispVal, kEntityIid).get(), L"ObjectName"));

    const StandInDump dump = host.Dump();
    EXPECT_EQ(std::vector<std::int64_t>{7}, dump.erased);
    EXPECT_EQ(nullptr, dump.Find(7));
    ASSERT_NE(nullptr, dump.Find(8));
    EXPECT_EQ(std::vector<std::string>{"{\\fArial;B}"}, dump.Find(8)->fields);
}

TEST_F(StandInComHostTest, AnswersAsTheScriptSetsTheHostUp) {
    StandInComHost host(
        "progid\tRimtextStandIn.Setup\n"
        "clayer\t\"看板\"\n"
        "style\tGothic\tIPAGothic\tbold\t-\t128\t49\n"
        "style\tSHAPES\t\t-\t-\n");
    Com<IDispatch> application = Application(host.ProgId());
    EXPECT_EQ(DISP_E_UNKNOWNNAME, Invoke(application.get(), L"SendCommand").result) << "the document's, as AutoCAD's";
    Com<IDispatch> document = Object(application.get(), L"ActiveDocument");
    auto variable = [&](const wchar_t* name) {
        std::vector<Variant> arguments;
        arguments.emplace_back(name);
        return Invoke(document.get(), L"GetVariable", std::move(arguments));
    };
    CallResult clayer = variable(L"clayer");
    ASSERT_EQ(S_OK, clayer.result);
    EXPECT_EQ(L"\"看板\"", std::wstring(clayer.value->bstrVal)) << "as the script writes it, quotes kept";
    EXPECT_EQ(DISP_E_EXCEPTION, variable(L"NOSUCHVARIABLE").result);

    Com<IDispatch> styles = Object(document.get(), L"TextStyles");
    ASSERT_EQ(2, Int32(styles.get(), L"Count"));
    struct Font {
        std::wstring typeface;
        bool bold, italic;
        LONG charset, pitchAndFamily;
    };
    auto font = [&](LONG index) {
        std::vector<Variant> at;
        at.push_back(Variant::Int32(index));
        Com<IDispatch> style = Object(styles.get(), L"Item", std::move(at));
        BSTR typeface = nullptr;
        VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_TRUE;
        LONG charset = -1, pitchAndFamily = -1;
        std::vector<Variant> out;
        out.push_back(Variant::Reference(VT_BSTR, &typeface));
        out.push_back(Variant::Reference(VT_BOOL, &bold));
        out.push_back(Variant::Reference(VT_BOOL, &italic));
        out.push_back(Variant::Reference(VT_I4, &charset));
        out.push_back(Variant::Reference(VT_I4, &pitchAndFamily));
        Succeeding(style.get(), L"GetFont", std::move(out));
        Font got{typeface == nullptr ? L"" : std::wstring(typeface, SysStringLen(typeface)), bold == VARIANT_TRUE,
                 italic == VARIANT_TRUE, charset, pitchAndFamily};
        SysFreeString(typeface);
        return std::pair{Text(style.get(), L"Name"), got};
    };
    const auto [gothic, gothicFont] = font(0);
    EXPECT_EQ(L"Gothic", gothic);
    EXPECT_EQ(L"IPAGothic", gothicFont.typeface);
    EXPECT_TRUE(gothicFont.bold);
    EXPECT_FALSE(gothicFont.italic);
    EXPECT_EQ(128, gothicFont.charset);
    EXPECT_EQ(49, gothicFont.pitchAndFamily);
    const auto [shapes, shapeFont] = font(1);
    EXPECT_EQ(L"SHAPES", shapes);
    EXPECT_EQ(L"", shapeFont.typeface) << "a shape font has no typeface";
    std::vector<Variant> beyond;
    beyond.push_back(Variant::Int32(2));
    EXPECT_EQ(DISP_E_EXCEPTION, Invoke(styles.get(), L"Item", std::move(beyond)).result);
}

TEST_F(StandInComHostTest, RefusesTheInterfacesAndFailsTheMembersTheScriptNames) {
    StandInComHost host(
        "progid\tRimtextStandIn.Refuse\n"
        "text\t42\t0\tStandard\t0\t0\t0\t0\t2.5\t1\t0\t0\t0\t0\t0\t0\tA\n"
        "refuse-interface\tapplication\nrefuse-interface\tentity\n"
        "fail-call\tTextString\t文字列を読めません\n");
    Com<IUnknown> running = Running(host.ProgId());
    HRESULT result = S_OK;
    EXPECT_FALSE(Query(running.get(), kApplicationIid, &result));
    EXPECT_EQ(E_NOINTERFACE, result);
    Com<IDispatch> application = Query(running.get(), IID_IDispatch);
    ASSERT_TRUE(application);
    Com<IDispatch> document = Object(application.get(), L"ActiveDocument");
    std::vector<Variant> id;
    id.push_back(Variant::Int32(42));
    Com<IDispatch> object = Object(document.get(), L"ObjectIdToObject", std::move(id));
    EXPECT_FALSE(Query(object.get(), kEntityIid, &result));
    EXPECT_EQ(E_NOINTERFACE, result);
    Com<IDispatch> text = Query(object.get(), kTextIid);
    ASSERT_TRUE(text);
    CallResult failed = Invoke(text.get(), L"TextString");
    EXPECT_EQ(DISP_E_EXCEPTION, failed.result);
    EXPECT_EQ(L"文字列を読めません", failed.description);
    EXPECT_EQ(L"AcDbText", Text(text.get(), L"ObjectName"));
}

TEST_F(StandInComHostTest, RegisteredAloneTheHostIsInstalledButNotRunning) {
    const std::wstring progId = L"RimtextStandIn.Installed";
    CLSID clsid{};
    ASSERT_EQ(0u, StandInComHost::Unregister(progId));
    EXPECT_HRESULT_FAILED(CLSIDFromProgID(progId.c_str(), &clsid));
    ASSERT_EQ(0u, StandInComHost::Register(progId));
    ASSERT_EQ(S_OK, CLSIDFromProgID(progId.c_str(), &clsid));
    EXPECT_TRUE(IsEqualCLSID(standin::StandInClsid(progId), clsid));
    Com<IUnknown> object;
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(clsid, nullptr, object.Out()));
    ASSERT_EQ(0u, StandInComHost::Unregister(progId));
    EXPECT_HRESULT_FAILED(CLSIDFromProgID(progId.c_str(), &clsid));
}

TEST_F(StandInComHostTest, AScriptMistakeStopsTheHostWithTheLineNamed) {
    try {
        StandInComHost host("progid\tRimtextStandIn.Mistake\n# a comment\nbusy-polls\ttwo\n");
        FAIL() << "the stand-in started on a script it cannot read";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("3 行目 (busy-polls): 整数ではありません: \"two\""))
            << error.what();
    }
}

TEST_F(StandInComHostTest, StopsOnWmCloseAndLeavesTheRunningObjectTable) {
    auto host = std::make_unique<StandInComHost>("progid\tRimtextStandIn.Stop\n");
    const std::wstring progId = host->ProgId();
    EXPECT_EQ(host->ProcessId(), host->Dump().pid);
    EXPECT_EQ(0u, host->Stop());
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(progId.c_str(), &clsid)) << "still installed";
    Com<IUnknown> object;
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(clsid, nullptr, object.Out()));
}

}  // namespace
}  // namespace rimtext::test
