#pragma once
// CAD mode of the Create command: the choice of layer and file before the
// glyphs are laid out, and the host's insertion of the saved file after.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "create/CreateResult.h"
#include "host/HostCad.h"
#include "host/HostUi.h"

namespace rimtext {

inline constexpr char kDxfFailedMessage[] = "DXFファイルの作成に失敗しました. ";

// The host objects of one run, obtained at most once and released with it.
struct CadSession {
    std::unique_ptr<HostApplication> application;
    std::unique_ptr<HostDocument> document;
    // Runs take turns with the file beside the executable: the lock is held
    // from the choice of the file until the host has finished inserting it,
    // and goes with the session however the run ends.
    std::unique_ptr<HeldLock> fileLock;

    bool Held() const { return application != nullptr; }
    void Obtain(HostConnector& host);
};

// The CAD-mode file: the executable's path with ".dxf".
std::filesystem::path CadModeDxfPath(const std::filesystem::path& executablePath);

// The lock file beside the CAD-mode file: "rimtext.dxf.lock".
std::filesystem::path CadFileLockPath(const std::filesystem::path& cadFile);

// Told to the user when the lettering never reached the drawing (the host
// cancelled the insertion); a conversion's TEXT then stays.
std::string LetteringNotInsertedMessage(const std::filesystem::path& cadFile, bool textKept = true);

// Told to the user when CAD mode found no host running: the file is there
// to be inserted later.
std::string HostNotRunningMessage(const std::filesystem::path& cadFile);

// The CAD-mode choice: takes the turn on `cadFile` (when `lockTaker` is
// given) and returns the layer to write on: the host's current layer, "0"
// when the host is not running, or nullopt for a conversion, whose layer is
// the converted TEXT's.
std::optional<std::u16string> ChooseCadLayer(bool fromConversion, HostConnector& host, CadSession& session,
                                             const std::filesystem::path& cadFile, const LockTaker& lockTaker);

// Where a conversion's lettering goes, and the TEXT it replaces.
struct ConversionPlacement {
    long double insertX = 0.0L;
    long double insertY = 0.0L;
    double rotationDegrees = 0.0;
    std::int64_t objectId = 0;
};

// Has the running host insert `cadFile`: interactively, or for a conversion
// at its TEXT's place, erasing the TEXT once the lettering has arrived.
// Either way the lettering counts as arrived only when the host's model
// space has grown by it. Says nothing itself: the result tells the caller.
CreateResult InsertIntoCad(const std::filesystem::path& cadFile, const std::optional<ConversionPlacement>& conversion,
                           HostConnector& host, CadSession& session, HostUi& ui);

// A layer name as the host reports it: a name that holds a double quote
// anywhere loses its first and last character.
std::u16string StripLayerQuotes(const std::u16string& layer);

// General decimal form of up to 15 significant digits, full stop, no
// trailing zeros; exponent form ("1E-6") below 0.00001 or from 1E15 on.
std::string FormatHostNumber(long double value);

// Throws UserError for a path that the host's command line cannot carry
// (a double quote or a control character).
void CheckHostCommandPath(const std::u16string& path);

// The command texts sent to the host.
std::u16string InteractiveInsertCommand(const std::u16string& path);
std::u16string ConversionInsertCommand(const std::u16string& path, long double x, long double y,
                                       double rotationDegrees);

}  // namespace rimtext
