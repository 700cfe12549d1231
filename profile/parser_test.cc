// The settings syntax, case by case: each text is parsed into a table and
// the table compared with its expected picture.
#include <gtest/gtest.h>

#include <string>

#include "profile/parser.h"
#include "profile/profile_test_util.h"
#include "profile/table.h"

namespace llc {
namespace {

using testing::Picture;

std::string Parse(std::string_view text) {
  ProfileText t{reinterpret_cast<uint8_t*>(const_cast<char*>(text.data())), static_cast<uint32_t>(text.size())};
  ProfileBuildState state{};
  LLCErrorTriple e{7, 7, 7};
  EXPECT_EQ(ProfileParse(&t, &state, &e), kParseOk);
  EXPECT_EQ(e.code, 7u);  // untouched on success
  std::string p = Picture(state.firstSection);
  ProfileFreeTable(state.firstSection);
  return p;
}

struct Case {
  const char* what;
  std::string text;
  std::string picture;
};

const std::string kLong300 = "[s]\nk=" + std::string(298, 'a') + "\n";

const Case kCases[] = {
    {"semicolon after = stays", "[s]\nk = a ; b\n", "[s]k=a ; b|"},
    {"line starting with ; is a comment", ";[x]\n[s]\n; k=v\nk=v\n", "[s]k=v|"},
    {"semicolon before = cuts the line", "[s]\nk;x=v\nj=1\n", "[s]j=1|"},
    {"semicolon in section header", "[s;x]\n[t] ;c\nk=1\n", "[t]k=1|"},
    {"quotes do not protect a comment", "[s]\n\"k;x\"=v\n", "[s]"},
    {"LF", "[s]\na=1\nb=2\n", "[s]a=1|b=2|"},
    {"CR LF", "[s]\r\na=1\r\nb=2\r\n", "[s]a=1|b=2|"},
    {"CR dropped anywhere", "[s]\na=1\r2\r\n", "[s]a=12|"},
    {"lone CR is one line", "[s]\ra=1\rb=2\r", "[s]"},
    {"no final line end", "[s]\na=1", "[s]a=1|"},
    {"keys before first section dropped", "a=1\nb=2\n[s]\nc=3\n", "[s]c=3|"},
    {"repeated sections kept apart", "[s]\na=1\n[t]\n[S]\na=2\n", "[s]a=1|[t][S]a=2|"},
    {"repeated keys kept", "[s]\na=1\nA=2\n", "[s]a=1|A=2|"},
    {"blanks around names", "[ \tMy Sec\t ]\n \t Key  Name \t=\t v  w \t\n", "[My Sec]Key  Name=v  w|"},
    {"text after ] ignored", "[s] trailing = x\nk=v\n", "[s]k=v|"},
    {"[ without ] skipped", "[s]\n[t\nk=v\n", "[s]k=v|"},
    {"[] is a section", "[]\nk=v\n", "[]k=v|"},
    {"] found after the [ only", "[]]\nk=v\n", "[]k=v|"},
    {"line without = skipped", "[s]\njust text\nk=v\n", "[s]k=v|"},
    {"= first: empty name", "[s]\n=v\n", "[s]=v|"},
    {"= last: empty value", "[s]\nk=\nj =  \n", "[s]k=|j=|"},
    {"only the first = splits", "[s]\nk=a=b\n", "[s]k=a=b|"},
    {"double quotes removed", "[s]\nk=\"a b\"\n", "[s]k=a b|"},
    {"single quotes removed", "[s]\nk='a b'\n", "[s]k=a b|"},
    {"quoted blanks trimmed for plain keys", "[s]\nk=\"  a  \"\n", "[s]k=a|"},
    {"quoted blanks kept for @ keys", "[s]\n@k=\"  a  \"\n@j='\t'\n", "[s]@k=  a  |@j=\t|"},
    {"@ keys unquoted are trimmed by the line", "[s]\n@k =  a  \n", "[s]@k=a|"},
    {"unmatched opening quote stays", "[s]\nk=\"abc\nj='abc\"\n", "[s]k=\"abc|j='abc\"|"},
    {"inner quotes stay", "[s]\nk=a\"b\"\nj=\"a\"b\"\n", "[s]k=a\"b\"|j=a\"b|"},
    {"double then single, double last", "[s]\nk=\"'abc\"\n", "[s]k='abc|"},
    {"a lone quote stays", "[s]\nk=\"\nj=''\n", "[s]k=\"|j=|"},
    {"empty and blank lines", "\n\n  \t\n[s]\n\n   \nk=v\n\n", "[s]k=v|"},
    {"NUL ends the line content", std::string("[s]\nk=a\0b\nj=c\n", 14), "[s]k=a|j=c|"},
    {"300 characters keep 256", kLong300, "[s]k=" + std::string(254, 'a') + "|"},
    {"no section at all", "a=1\nb=2\n", ""},
    {"empty text", "", ""},
};

class ParserCase : public ::testing::TestWithParam<Case> {};

TEST_P(ParserCase, Table) { EXPECT_EQ(Parse(GetParam().text), GetParam().picture) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(Syntax, ParserCase, ::testing::ValuesIn(kCases));

TEST(ProfileReadLine, LinesKeepAtMost256AndDropTheRest) {
  std::string text = std::string(300, 'x') + "=\nnext";
  std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::size_t pos = 0;
  ProfileLine line;
  ASSERT_TRUE(ProfileReadLine(span, &pos, &line));
  EXPECT_EQ(line.length, 256u);
  EXPECT_EQ(line.view(), std::string(256, 'x'));
  ASSERT_TRUE(ProfileReadLine(span, &pos, &line));
  EXPECT_EQ(line.view(), "next");
  EXPECT_FALSE(ProfileReadLine(span, &pos, &line));
}

TEST(ProfileReadLine, CommentOnlyLinesAreNotDelivered) {
  std::string text = "; one\n\r\n;two\n";
  std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::size_t pos = 0;
  ProfileLine line;
  EXPECT_FALSE(ProfileReadLine(span, &pos, &line));
}

TEST(ProfileClassifyLine, LongestNames) {
  // A 256-character line leaves 254 for a section name and 255 for a key name.
  std::string section = "[" + std::string(254, 's') + "]";
  EXPECT_EQ(ProfileClassifyLine(section).name.size(), 254u);
  std::string key = std::string(255, 'k') + "=";
  ProfileLineInfo info = ProfileClassifyLine(key);
  EXPECT_EQ(info.kind, ProfileLineKind::kKey);
  EXPECT_EQ(info.name.size(), 255u);
  EXPECT_TRUE(info.value.empty());
}

}  // namespace
}  // namespace llc
