#include "audio/waveout/waveout_error.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What the notes wrote for the calls, one call a (kind, file) pair.
std::string Told(const std::vector<std::pair<std::string, std::string>>& _calls)
{
  std::FILE* stream = std::tmpfile();
  refused_stream_notes_c notes;
  for (const auto& [kind, file] : _calls)
    notes.Tell(stream, kind.c_str(), file.c_str());
  std::rewind(stream);
  std::string text(1 << 16, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), stream));
  std::fclose(stream);
  return text;
}

std::string Line(const std::string& _kind, const std::string& _file)
{
  return "Velmora: " + _kind + " \"" + _file + "\" is not played: the sound device holds another stream\n";
}

// A mission that talks in a loop while the music holds the wave-out device
// is told once for each file, for a bounded number of files.
TEST(RefusedStreamNotes, EachFileIsToldOnceAndTheNotesAreBounded)
{
  EXPECT_EQ(Told({{"talk", "a.ogg"}, {"talk", "a.ogg"}, {"music", "a.ogg"}, {"talk", "b.ogg"}, {"talk", "a.ogg"}}),
            Line("talk", "a.ogg") + Line("music", "a.ogg") + Line("talk", "b.ogg"));

  std::vector<std::pair<std::string, std::string>> many;
  std::string expected;
  for (int k = 0; k < 1000; ++k) {
    many.emplace_back("talk", std::string("t").append(std::to_string(k)).append(".ogg"));
    if (k < 16)
      expected += Line("talk", many.back().second);
  }
  expected += "Velmora: more streams are not played: the sound device holds another stream\n";
  EXPECT_EQ(Told(many), expected);

  // A name of a megabyte is quoted by its start.
  const std::string told = Told({{"talk", std::string(1 << 20, 'n')}});
  EXPECT_EQ(told, Line("talk", std::string(200, 'n')));
}

} // namespace
