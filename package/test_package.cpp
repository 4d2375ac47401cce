/*
 * Runs the package test in a folder made for it alone: it writes and runs the getpack script,
 * which fetches the package and lists its note and members, then checks those listings, derives
 * the password from the note and runs the chkpack script to test the archive with it. Each step
 * runs only while no earlier one has set an error, so the first failure is the one shown. The
 * files are removed and the view's fields are filled whether the test passed or not.
 */
#include "package/test_package.h"

#include "package/md5.h"
#include "package/run_script.h"
#include "package/scripts.h"
#include "package/text_file.h"
#include "platform/file_ops.h"

#include <cstring>

namespace {

// The first line of the error file (line break kept); empty when there is none.
std::u16string ReadErrorFile(const std::u16string& path) {
    const auto lines = ReadTextLines(path);
    if (!lines || lines->empty()) {
        return {};
    }
    return (*lines)[0];
}

void ShowProgress(PackageTestView& view, bool isBootloader, const std::u16string& text) {
    if (isBootloader) {
        view.SetFieldText(PackageField::Bootloader, text);
    } else {
        view.SetFieldText(PackageField::Kernel, text);
        view.SetFieldText(PackageField::FileSystem, text);
        view.SetFieldText(PackageField::Patch, text);
    }
}

std::u16string BaseNameOf(const std::u16string& path) {
    // Either separator counts, so "a\b/c.bat" gives "c.bat"; a path with neither comes back whole.
    const size_t separator = path.find_last_of(u"/\\");
    return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

std::u16string RunScript(const std::u16string& path, uint32_t pollIntervalMs) {
    // Not started, timed out and abandoned all end in this one message.
    return RunScriptHidden(path, pollIntervalMs) == kScriptEnded ? std::u16string()
                                                                 : u"Failed to execute batch!";
}

} // namespace

std::string PackagePassword(const std::string& noteLine) {
    cMD5 md5;
    const char* digest = md5.DigestString(noteLine.c_str());
    // Only a digest text of exactly 32 characters is used, and only its first 16 characters are
    // kept; anything else gives an empty password, which the caller refuses.
    if (!digest || std::strlen(digest) != 32) {
        return {};
    }
    return std::string(digest, 16);
}

int TestPackage(const PackageTestSetup& setup, bool isBootloader, PackageTestView& view,
                PackageFindings* findings) {
    PackageFindings local;
    // With no findings given, the results go to a local and are dropped; error is a reference into
    // them, so each step's message lands in the findings.
    PackageFindings& result = findings ? *findings : local;
    result = PackageFindings{};
    std::u16string& error = result.error;
    // The test's files keep their names but lie in a folder made for this test alone, so
    // no one else can have put a note, list or archive of theirs there beforehand.
    const std::u16string temp = platform::MakePrivateDirectory(setup.tempDirectory);
    PackageFiles files = setup.files;
    files.getpackScript = InTempDirectory(temp, BaseNameOf(setup.files.getpackScript));
    files.chkpackScript = InTempDirectory(temp, BaseNameOf(setup.files.chkpackScript));

    ShowProgress(view, isBootloader, u"getting...");
    if (!isBootloader) {
        view.SetFieldText(PackageField::Revision, u"");
    }
    view.Redraw();

    error = CheckGetpackTexts(setup.tempDirectory, files, setup.inputs, isBootloader);
    // The texts are checked first, so a refusal is the message shown even when the folder could
    // not be made.
    if (error.empty() && temp.empty()) {
        error = u"Failed to create getpack batch!";
    }
    if (error.empty() &&
        !WriteScriptFile(files.getpackScript,
                         GetpackScriptLines(temp, files, setup.inputs, isBootloader))) {
        error = u"Failed to create getpack batch!";
    }
    if (error.empty()) {
        error = RunScript(files.getpackScript, setup.pollIntervalMs);
    }
    if (error.empty()) {
        // The script writes its message there on failure; the first line, line break included,
        // becomes the error.
        error = ReadErrorFile(InTempDirectory(temp, files.errorFile));
    }
    NoteResult note;
    if (error.empty()) {
        note = CheckNoteFile(InTempDirectory(temp, files.noteFile), isBootloader);
        error = note.error;
        result.revision = note.revision;
        result.format = note.format;
    }
    if (error.empty()) {
        error = CheckFileListFile(InTempDirectory(temp, files.fileList), note.format,
                                  &result.contentsMask);
    }
    if (error.empty()) {
        const std::string password = PackagePassword(note.passwordInput);
        if (password.size() != 16) {
            error = u"Failed to get password for package";
        } else {
            ShowProgress(view, isBootloader, u"checking...");
            view.Redraw();
            if (!WriteScriptFile(files.chkpackScript, ChkpackScriptLines(temp, files, password))) {
                error = u"Failed to create chkpack batch!";
            } else {
                error = RunScript(files.chkpackScript, setup.pollIntervalMs);
            }
            if (error.empty()) {
                error = ReadErrorFile(InTempDirectory(temp, files.errorFile));
            }
        }
    }

    // Runs whether or not a step failed, so no copy of the package, listing or script outlives the
    // test; the folder goes last, after the files in it.
    if (!temp.empty()) {
        for (const std::u16string* name :
             {&files.packageCopy, &files.noteFile, &files.fileList, &files.errorFile}) {
            platform::DeleteFileAt(InTempDirectory(temp, *name));
        }
        platform::DeleteFileAt(files.getpackScript);
        platform::DeleteFileAt(files.chkpackScript);
        platform::RemoveEmptyDirectory(temp);
    }

    // On failure every field but Revision shows n/a, and Revision keeps the empty text set at the
    // start.
    for (const auto& [field, text] :
         ResultFieldTexts(isBootloader, !error.empty(), result.revision, result.contentsMask)) {
        view.SetFieldText(field, text);
    }
    if (!error.empty()) {
        view.ShowError(error);
    }
    // Zero on success; otherwise the message's length in UTF-16 units, which is never zero.
    return static_cast<int>(error.size());
}
