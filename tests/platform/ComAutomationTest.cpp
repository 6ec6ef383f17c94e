// The host link's calls through IDispatch, against an object of the test's
// own: members by name, arguments in the order the member declares them,
// results checked for their type, the host's own error texts, a busy host
// tried again for a bounded time, a host that is gone.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/HostCad.h"
#include "platform/windows/hostlink/ComAutomation.h"

namespace rimtext {
namespace {

using namespace std::chrono_literals;

// An IDispatch whose members are functions of the test.
class FakeDispatch final : public IDispatch {
public:
    using Member = std::function<HRESULT(DISPPARAMS*, VARIANT*, EXCEPINFO*)>;

    void Add(const std::wstring& name, Member member) {
        ids_[name] = static_cast<DISPID>(members_.size() + 1);
        members_.push_back(std::move(member));
    }
    LONG References() const { return references_; }
    int invokes = 0;
    int busyQuestions = 0;  // QueryInterface rejected as busy this many times

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (busyQuestions > 0) {
            --busyQuestions;
            *object = nullptr;
            return RPC_E_CALL_REJECTED;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        const auto found = ids_.find(names[0]);
        if (found == ids_.end()) return DISP_E_UNKNOWNNAME;
        ids[0] = found->second;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override {
        ++invokes;
        return members_.at(static_cast<std::size_t>(id - 1))(parameters, result, exception);
    }

private:
    LONG references_ = 1;
    std::map<std::wstring, DISPID> ids_;
    std::vector<Member> members_;
};

class ComAutomationTest : public ::testing::Test {
protected:
    DispatchObject Object() {
        fake_.AddRef();
        return DispatchObject(ComRef<IDispatch>(&fake_), &context_);
    }
    ComApartment apartment_;
    FakeDispatch fake_;
    HostCallContext context_{"Test.Host", 300ms};
};

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const HostError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST_F(ComAutomationTest, ArgumentsGoInTheMembersOrderAndOutParametersComeBack) {
    fake_.Add(L"GetFont", [](DISPPARAMS* parameters, VARIANT*, EXCEPINFO*) {
        // IDispatch hands them over last first.
        if (parameters->cArgs != 2 || parameters->rgvarg[1].vt != VT_BSTR ||
            parameters->rgvarg[0].vt != (VT_BYREF | VT_I4))
            return DISP_E_TYPEMISMATCH;
        *parameters->rgvarg[0].plVal = static_cast<LONG>(SysStringLen(parameters->rgvarg[1].bstrVal));
        return S_OK;
    });
    Bstr name(u"看板");
    LONG length = 0;
    VARIANTARG arguments[2] = {BstrArgument(name.Get()), {}};
    VariantInit(&arguments[1]);
    arguments[1].vt = VT_BYREF | VT_I4;
    arguments[1].plVal = &length;
    Object().Call("GetFont", arguments, 2, nullptr);
    EXPECT_EQ(length, 2);
}

TEST_F(ComAutomationTest, ResultsAreCheckedForTheirType) {
    fake_.Add(L"Layer", [](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(L"看板");
        return S_OK;
    });
    fake_.Add(L"Height", [](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        result->vt = VT_R8;
        result->dblVal = 2.5;
        return S_OK;
    });
    fake_.Add(L"Count", [](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        result->vt = VT_I2;
        result->iVal = 7;
        return S_OK;
    });
    fake_.Add(L"InsertionPoint", [](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
        double* data = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
        data[0] = 10;
        data[1] = -2.5;
        data[2] = 1e-7;
        SafeArrayUnaccessData(array);
        result->vt = VT_ARRAY | VT_R8;
        result->parray = array;
        return S_OK;
    });
    fake_.Add(L"Flat", [](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        result->vt = VT_ARRAY | VT_R8;
        result->parray = SafeArrayCreateVector(VT_R8, 0, 2);
        return S_OK;
    });
    DispatchObject object = Object();
    EXPECT_EQ(object.Text("Layer"), u"看板");
    EXPECT_EQ(object.Real("Height"), 2.5);
    EXPECT_EQ(object.Integer32("Count"), 7);
    EXPECT_EQ(object.Point("InsertionPoint"), (std::array<double, 3>{10, -2.5, 1e-7}));
    EXPECT_EQ(MessageOf([&] { object.Real("Layer"); }), "ホスト CAD (Test.Host) の Layer の結果が 数値 ではありません");
    EXPECT_EQ(MessageOf([&] { object.Integer32("Height"); }),
              "ホスト CAD (Test.Host) の Height の結果が 32 ビット整数 ではありません");
    EXPECT_EQ(MessageOf([&] { object.Point("Flat"); }),
              "ホスト CAD (Test.Host) の Flat の結果が 3 つの数値の配列 ではありません");
    EXPECT_EQ(MessageOf([&] { object.Object("Height"); }),
              "ホスト CAD (Test.Host) の Height の結果が オブジェクト ではありません");
}

TEST_F(ComAutomationTest, TheHostsOwnErrorTextIsShown) {
    fake_.Add(L"GetVariable", [](DISPPARAMS*, VARIANT*, EXCEPINFO* exception) {
        exception->bstrDescription = SysAllocString(L"システム変数がありません");
        exception->scode = E_INVALIDARG;
        return DISP_E_EXCEPTION;
    });
    EXPECT_EQ(MessageOf([&] { Object().Call("GetVariable", nullptr, 0, nullptr); }),
              "ホスト CAD (Test.Host) の GetVariable が失敗しました: システム変数がありません");
    EXPECT_EQ(MessageOf([&] { Object().Call("Regen", nullptr, 0, nullptr); }),
              "ホスト CAD (Test.Host) の Regen が失敗しました: 名前が見つかりません (0x80020006)");
    DispatchObject object = Object();
    EXPECT_FALSE(object.TryCall("SendCommand", nullptr, 0, nullptr));
}

TEST_F(ComAutomationTest, ABusyHostIsTriedAgainForABoundedTime) {
    int rejections = 3;
    fake_.Add(L"IsQuiescent", [&](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        if (rejections > 0) {
            --rejections;
            return RPC_E_CALL_REJECTED;
        }
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
    });
    EXPECT_TRUE(Object().Boolean("IsQuiescent"));
    EXPECT_EQ(fake_.invokes, 4);

    // Always busy: given up once the limit has passed, with the way on.
    rejections = 1'000'000;
    const std::string message = MessageOf([&] { Object().Boolean("IsQuiescent"); });
    EXPECT_NE(message.find("IsQuiescent が 0.3 秒たっても受け付けられませんでした"), std::string::npos) << message;
    EXPECT_NE(message.find("呼び出し先が呼び出しを拒否しました (0x80010001)"), std::string::npos) << message;
    EXPECT_LT(fake_.invokes, 4 + 30) << "tried every 100 ms for 300 ms, not in a busy loop";

    // The question for an interface goes to the host too.
    fake_.busyQuestions = 2;
    DispatchObject object = Object();
    EXPECT_NO_THROW(object.As(nullptr, "図形"));
    EXPECT_EQ(fake_.busyQuestions, 0);
}

TEST_F(ComAutomationTest, AHostThatIsGoneIsNotARefusal) {
    fake_.Add(L"ActiveDocument",
              [](DISPPARAMS*, VARIANT*, EXCEPINFO*) { return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); });
    try {
        Object().Object("ActiveDocument");
        FAIL() << "no error";
    } catch (const HostConnectionLost& lost) {
        EXPECT_NE(std::string(lost.what()).find("ホスト CAD が終了しました"), std::string::npos) << lost.what();
    }
}

TEST_F(ComAutomationTest, EveryReferenceIsReleased) {
    fake_.Add(L"ActiveDocument", [this](DISPPARAMS*, VARIANT* result, EXCEPINFO*) {
        fake_.AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = &fake_;
        return S_OK;
    });
    {
        DispatchObject application = Object();
        DispatchObject document = application.Object("ActiveDocument");
        DispatchObject same = document.As(nullptr, "図形");
        EXPECT_EQ(fake_.References(), 4);
    }
    EXPECT_EQ(fake_.References(), 1);
}

}  // namespace
}  // namespace rimtext
