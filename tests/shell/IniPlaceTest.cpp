// Where the configuration file comes from: beside the program, the user's
// folder, or the installed default copied into the user's folder.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "applet/shell/IniPlace.h"

namespace {

// The paths below are what ChooseIniPlace should derive from this program path and user folder;
// the user folder ends in a backslash, so the user's own file is a plain concatenation.
const std::string kProgram = "C:\\Program Files\\Kestrani\\Kestrani.exe";
const std::string kUser = "C:\\Users\\ann\\AppData\\Local\\";
const std::string kBeside = "C:\\Program Files\\Kestrani\\Kestrani.ini";
const std::string kOwn = kUser + "Kestrani\\Kestrani.ini";
const std::string kDefault = "C:\\Program Files\\Kestrani\\Default\\Kestrani.ini";

// Each case fakes the file system as a set of existing paths, so the choice depends only on which
// of the paths ChooseIniPlace asks about are in the set.
TEST(IniPlace, ChoiceByTheFilesThatExist) {
  struct Case {
    const char* What;
    std::set<std::string> Files;
    std::string UserFolder;
    std::string Path;
    std::string CopyFrom;
  } const cases[] = {
      {"beside wins over everything", {kBeside, kOwn, kDefault}, kUser, kBeside, ""},
      {"the user's own layout wins over the default", {kOwn, kDefault}, kUser, kOwn, ""},
      {"no layout of the user's: the default is copied", {kDefault}, kUser, kOwn, kDefault},
      {"a default background alone is no default", {"C:\\Program Files\\Kestrani\\Default\\Kestrani.bmp"},
       kUser, kOwn, ""},
      {"nothing anywhere: the user's path, reported missing", {}, kUser, kOwn, ""},
      {"no user folder: nothing is copied into a relative path", {kDefault}, "", "Kestrani\\Kestrani.ini", ""},
  };
  for (const Case& c : cases) {
    // Captures the current case by reference, so each call of ChooseIniPlace sees only that case's
    // files.
    const auto exists = [&](const std::string& path) { return c.Files.count(path) != 0; };
    const tIniPlace place = ChooseIniPlace(kProgram, c.UserFolder, exists);
    EXPECT_EQ(place.Path, c.Path) << c.What;
    EXPECT_EQ(place.CopyFrom, c.CopyFrom) << c.What;
    // The background fields are checked only when a copy is planned: copying the default ini pairs
    // the default bitmap beside it with a target in the user's folder.
    if (!c.CopyFrom.empty()) {
      EXPECT_EQ(place.BackgroundCopyFrom, "C:\\Program Files\\Kestrani\\Default\\Kestrani.bmp") << c.What;
      EXPECT_EQ(place.Background, kUser + "Kestrani\\Kestrani.bmp") << c.What;
    }
  }
}

// A renamed program gives its base name to the ini (Lcd.exe gives Lcd.ini), and the default is
// looked for in a Default folder beside that program.
TEST(IniPlace, NamedAfterTheProgramAndReadInPlaceWhenTheCopyFailed) {
  const std::string renamed = "D:\\Tools\\Lcd.exe";
  std::set<std::string> files = {"D:\\Tools\\Default\\Lcd.ini"};
  const auto exists = [&](const std::string& path) { return files.count(path) != 0; };
  const tIniPlace place = ChooseIniPlace(renamed, kUser, exists);
  EXPECT_EQ(place.Path, kUser + "Kestrani\\Lcd.ini");
  EXPECT_EQ(place.CopyFrom, "D:\\Tools\\Default\\Lcd.ini");

  // IniPathAfterCopy asks exists again after the copy: with the target still missing it falls back
  // to reading the default where it lies, and once the target exists it is used.
  EXPECT_EQ(IniPathAfterCopy(place, exists), "D:\\Tools\\Default\\Lcd.ini") << "copy failed";
  files.insert(kUser + "Kestrani\\Lcd.ini");
  EXPECT_EQ(IniPathAfterCopy(place, exists), kUser + "Kestrani\\Lcd.ini") << "copy made";

  // With no files at all there is nothing to copy from, so the missing user path is kept and
  // reported.
  const tIniPlace missing = ChooseIniPlace(kProgram, kUser, [](const std::string&) { return false; });
  EXPECT_EQ(IniPathAfterCopy(missing, [](const std::string&) { return false; }), kOwn)
      << "without a default the missing file stays the user's";
}

}  // namespace
