#pragma once
// CAD mode of the Create command: the choice of layer and file before the
// glyphs are laid out, and the host's insertion of the saved file after.

#include <filesystem>
#include <memory>
#include <string>

#include "output/HostCad.h"
#include "output/RimtextState.h"
#include "platform/FileLock.h"

namespace rimtext {

class CreateUi;

// The host objects of one run, obtained at most once and released with it.
struct CadSession {
    std::unique_ptr<HostApplication> application;
    std::unique_ptr<HostDocument> document;
    // Runs take turns with the file beside the executable: the lock is held
    // from the choice of the file until the host has finished inserting it,
    // and goes with the session however the run ends.
    std::unique_ptr<ExclusiveFileLock> fileLock;

    bool Held() const { return application != nullptr; }
    void Obtain(HostConnector& host);
};

// The lock file beside the CAD-mode file: "rimtext.dxf.lock".
std::filesystem::path CadFileLockPath(const std::filesystem::path& cadFile);

// Told to the user when a conversion's lettering never reached the drawing
// (the host cancelled the insertion): the TEXT stays.
std::string LetteringNotInsertedMessage(const std::filesystem::path& cadFile);

void ChooseCadLayerAndFile(RimtextState& state, HostConnector& host, CadSession& session,
                           const std::filesystem::path& executablePath);

void InsertIntoCad(RimtextState& state, HostConnector& host, CadSession& session, CreateUi& ui);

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
