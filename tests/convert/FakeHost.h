#pragma once
// An in-process host CAD for the conversion's tests: one drawing of
// entities and text styles, a scripted pick, and a log of every call in
// the order the program makes them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/HostCad.h"

namespace rimtext::test {

struct FakeText {
    std::int64_t objectId = 0x2F;
    std::u16string className = u"AcDbText";
    std::u16string style = u"Standard";
    std::u16string layer = u"0";
    std::array<double, 3> insertion{0.0, 0.0, 0.0};
    double rotation = 0.0;
    double height = 2.5;
    double widthFactor = 0.8;
    double oblique = 0.0;
    std::u16string text = u"ABC";
    std::int32_t flags = 0;
    // An object without the entity interface refuses to be taken as one.
    bool entityInterface = true;
    HostTextAlignment alignment;
    std::array<double, 3> alignmentPoint{0.0, 0.0, 0.0};
    std::array<double, 3> normal{0.0, 0.0, 1.0};
};

struct FakeStyle {
    std::u16string name;
    HostFontDescription font;
};

struct FakeDrawing {
    bool running = true;
    std::vector<FakeText> entities;
    std::vector<FakeStyle> styles;
    // Index into entities of the pick's answer; nullopt cancels.
    std::optional<std::size_t> pick;
    // Call name that fails with HostError ("" for none).
    std::string failingCall;
    bool failAsLost = false;
    std::vector<std::string> log;
    std::vector<std::int64_t> erased;
    std::vector<std::u16string> prompts;
    std::vector<std::u16string> commands;
    // Entities in the model space; every command sent adds `insertionAdds`
    // (0: the host cancelled the insertion).
    std::int32_t modelSpace = 5;
    std::int32_t insertionAdds = 3;

    void Call(const std::string& name) {
        log.push_back(name);
        if (name == failingCall) {
            if (failAsLost) throw HostConnectionLost("host gone at " + name);
            throw HostError("host refused " + name);
        }
    }
};

class FakeTextEntity final : public HostTextEntity {
public:
    FakeTextEntity(FakeDrawing& d, const FakeText& t) : d_(d), t_(t) {}
    std::int64_t ObjectId() override { return d_.Call("ObjectId"), t_.objectId; }
    std::u16string TextStyleName() override { return d_.Call("TextStyleName"), t_.style; }
    std::u16string Layer() override { return d_.Call("Layer"), t_.layer; }
    std::array<double, 3> InsertionPoint() override { return d_.Call("InsertionPoint"), t_.insertion; }
    double Rotation() override { return d_.Call("Rotation"), t_.rotation; }
    double Height() override { return d_.Call("Height"), t_.height; }
    double WidthFactor() override { return d_.Call("WidthFactor"), t_.widthFactor; }
    double ObliqueAngle() override { return d_.Call("ObliqueAngle"), t_.oblique; }
    std::u16string TextString() override { return d_.Call("TextString"), t_.text; }
    std::int32_t TextGenerationFlags() override { return d_.Call("TextGenerationFlags"), t_.flags; }
    HostTextAlignment Alignment() override { return d_.Call("Alignment"), t_.alignment; }
    std::array<double, 3> TextAlignmentPoint() override { return d_.Call("TextAlignmentPoint"), t_.alignmentPoint; }
    std::array<double, 3> Normal() override { return d_.Call("Normal"), t_.normal; }

private:
    FakeDrawing& d_;
    FakeText t_;
};

class FakeEntity final : public HostEntity {
public:
    FakeEntity(FakeDrawing& d, const FakeText& t) : d_(d), t_(t) {}
    std::u16string ClassName() override { return d_.Call("ClassName"), t_.className; }
    void Erase() override {
        d_.Call("Erase");
        d_.erased.push_back(t_.objectId);
    }
    std::unique_ptr<HostTextEntity> AsText() override {
        d_.Call("AsText");
        if (t_.className != u"AcDbText") throw HostError("no such interface");
        return std::make_unique<FakeTextEntity>(d_, t_);
    }

private:
    FakeDrawing& d_;
    FakeText t_;
};

class FakeObject final : public HostObject {
public:
    FakeObject(FakeDrawing& d, const FakeText& t) : d_(d), t_(t) {}
    std::unique_ptr<HostEntity> AsEntity() override {
        d_.Call("AsEntity");
        if (!t_.entityInterface) throw HostError("E_NOINTERFACE: {FFE64704-CEBD-4C88-A867-E7C821AFE488}");
        return std::make_unique<FakeEntity>(d_, t_);
    }

private:
    FakeDrawing& d_;
    FakeText t_;
};

class FakeTextStyle final : public HostTextStyle {
public:
    FakeTextStyle(FakeDrawing& d, const FakeStyle& s) : d_(d), s_(s) {}
    std::u16string Name() override { return d_.Call("StyleName"), s_.name; }
    HostFontDescription Font() override { return d_.Call("Font"), s_.font; }

private:
    FakeDrawing& d_;
    FakeStyle s_;
};

class FakeTextStyles final : public HostTextStyles {
public:
    explicit FakeTextStyles(FakeDrawing& d) : d_(d) {}
    std::int32_t Count() override {
        d_.Call("Count");
        return static_cast<std::int32_t>(d_.styles.size());
    }
    std::unique_ptr<HostTextStyle> Item(std::int32_t index) override {
        d_.Call("Item");
        return std::make_unique<FakeTextStyle>(d_, d_.styles.at(static_cast<std::size_t>(index)));
    }

private:
    FakeDrawing& d_;
};

class FakeUtility final : public HostUtility {
public:
    explicit FakeUtility(FakeDrawing& d) : d_(d) {}
    std::unique_ptr<HostObject> PickEntity(const std::u16string& prompt) override {
        d_.Call("PickEntity");
        d_.prompts.push_back(prompt);
        if (!d_.pick) throw HostError("nothing picked");
        return std::make_unique<FakeObject>(d_, d_.entities.at(*d_.pick));
    }

private:
    FakeDrawing& d_;
};

class FakeState final : public HostState {
public:
    explicit FakeState(FakeDrawing& d) : d_(d) {}
    bool IsQuiescent() override { return d_.Call("IsQuiescent"), true; }

private:
    FakeDrawing& d_;
};

class FakeDocument final : public HostDocument {
public:
    explicit FakeDocument(FakeDrawing& d) : d_(d) {}
    std::u16string GetVariable(const std::u16string&) override { return d_.Call("GetVariable"), u"0"; }
    std::unique_ptr<HostObject> ObjectForId(std::int64_t id) override {
        d_.Call("ObjectForId");
        for (const FakeText& t : d_.entities)
            if (t.objectId == id) return std::make_unique<FakeObject>(d_, t);
        throw HostError("no object");
    }
    std::int32_t ModelSpaceCount() override { return d_.Call("ModelSpaceCount"), d_.modelSpace; }
    std::unique_ptr<HostUtility> Utility() override {
        d_.Call("Utility");
        return std::make_unique<FakeUtility>(d_);
    }
    std::unique_ptr<HostTextStyles> TextStyles() override {
        d_.Call("TextStyles");
        return std::make_unique<FakeTextStyles>(d_);
    }

private:
    FakeDrawing& d_;
};

class FakeApplication final : public HostApplication {
public:
    explicit FakeApplication(FakeDrawing& d) : d_(d) {}
    std::unique_ptr<HostDocument> ActiveDocument() override {
        d_.Call("ActiveDocument");
        return std::make_unique<FakeDocument>(d_);
    }
    std::int32_t MainWindowHandle() override { return d_.Call("MainWindowHandle"), 4711; }
    void SendCommand(const std::u16string& text) override {
        d_.Call("SendCommand");
        d_.commands.push_back(text);
        d_.modelSpace += d_.insertionAdds;
    }
    std::unique_ptr<HostState> GetState() override {
        d_.Call("GetState");
        return std::make_unique<FakeState>(d_);
    }

private:
    FakeDrawing& d_;
};

class FakeConnector final : public HostConnector {
public:
    explicit FakeConnector(FakeDrawing& d) : d_(d) {}
    bool IsCadRunning() override { return d_.Call("IsCadRunning"), d_.running; }
    std::unique_ptr<HostApplication> GetApplication() override {
        d_.Call("GetApplication");
        if (!d_.running) throw HostError("not running");
        return std::make_unique<FakeApplication>(d_);
    }

private:
    FakeDrawing& d_;
};

}  // namespace rimtext::test
