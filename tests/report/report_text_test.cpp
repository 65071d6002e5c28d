#include "report/report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qelvo {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(ValidUtf8, EachMaximalIllFormedPartBecomesOneReplacementCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain 123", "plain 123"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},  // é € 𝄞
      {"caf\xE9 ok", "caf" + kFffd + " ok"},                                          // Latin-1 é
      {"\xFF\xFE", kFffd + kFffd},
      {"a\xC3", "a" + kFffd},                                              // cut off at the end
      {"\xF0\x9F\x98x", kFffd + "x"},                                      // cut off before a letter
      {"\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},                    // cut off before a whole one
      {"\xC0\xAF", kFffd + kFffd},                                         // overlong
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},                             // overlong
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},                             // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},                 // beyond U+10FFFF
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},                            // U+10FFFF itself
      {"\x80" "a", kFffd + "a"},                                           // lone continuation byte
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(validUtf8(text), expected) << text;
}

// A text in a sentence's double quotes: the control characters escaped as a terminal's
// message escapes them, and its own quotes and backslashes escaped too, so that the sentence
// stays one line and says where the text ends.
TEST(QuotedOnOneLine, EscapesControlCharactersQuotesAndBackslashes) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", "\"\""},
      {"two\nlines", "\"two\\nlines\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {std::string("nul\0end", 7), "\"nul\\x00end\""},
      {"unit\x1fsep\x7f", "\"unit\\x1fsep\\x7f\""},
      {"say \"hi\" C:\\x", "\"say \\\"hi\\\" C:\\\\x\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quotedOnOneLine(c.text), c.shown) << c.text;
}

TEST(JsonString, EscapesWhatJsonRequiresAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {R"(say "1")", R"("say \"1\"")"},
      {R"(C:\Data\in.csv)", R"("C:\\Data\\in.csv")"},
      {"a\nb\r\tc\b\f", R"("a\nb\r\tc\b\f")"},
      {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
      {"\x7F/</script>", "\"\x7F/</script>\""},
      {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
      {"caf\xE9", "\"caf" + kFffd + "\""},
      {"\"\xFF", "\"\\\"" + kFffd + "\""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out = "x";
    appendJsonString(out, text);
    EXPECT_EQ(out, "x" + expected) << text;
  }
}

std::string mark(const std::string& name) { return "<span class=\"mark\">" + name + "</span>"; }

// Paths and warnings (which quote ids) show what cannot be seen as the texts of the file do:
// a replacement character would hide which byte or control character it was.
TEST(HtmlText, EscapesMarkupAndMarksWhatCannotBeSeen) {
  const std::pair<std::string, std::string> cases[] = {
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {R"(a="b" & c)", "a=&quot;b&quot; &amp; c"},
      {"&amp;", "&amp;amp;"},
      {"two\nlines", "two" + mark("LF") + "lines"},
      {"1\t", "1" + mark("TAB")},
      {std::string("\0\x1F\x7F", 3), mark("NUL") + mark("U+001F") + mark("U+007F")},
      {"caf\xE9 <", "caf" + mark("0xE9") + " &lt;"},
      {"Z\xC3\xBCrich\xC2\xA0", "Z\xC3\xBCrich" + mark("NBSP")},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(htmlText(text), expected) << text;
}

// The one rule of marks that the report and the window's boxes share.
TEST(ShownParts, MarkEachByteThatIsNotUtf8AndEachCharacterThatCannotBeSeen) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"two\r\nlines\x1F", "two[CR][LF]lines[U+001F]"},
      {"caf\xE9", "caf[0xE9]"},
      {"\xE2\x82" "x", "[0xE2][0x82]x"},        // a character cut off: each of its bytes
      {"\xC0\xAF", "[0xC0][0xAF]"},              // overlong
      {"\xEF\xBB\xBF" "1\xE2\x81\xA0", "[BOM]1[WJ]"},
      {"[LF]", "[LF]"},                            // brackets of the text itself stay
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(shownPlainText(text), expected) << text;
}

TEST(HtmlFileText, NamesWhatCannotBeSeenAndCutsLongTexts) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"1\t", 60, "1" + mark("TAB")},
      {"\r\n", 60, mark("CR") + mark("LF")},
      {std::string("\0\x1F\x7F", 3), 60, mark("NUL") + mark("U+001F") + mark("U+007F")},
      {"\xEF\xBB\xBF" "1", 60, mark("BOM") + "1"},
      {"1\xC2\xA0", 60, "1" + mark("NBSP")},
      {"a\xE2\x80\x8B" "b", 60, "a" + mark("ZWSP") + "b"},
      {"<b>\"2\"</b>", 60, "&lt;b&gt;&quot;2&quot;&lt;/b&gt;"},
      {"caf\xE9", 60, "caf" + mark("0xE9")},
      {"\xFF\xFE" "ab", 3, mark("0xFF") + mark("0xFE") + "a\xE2\x80\xA6"},
      {" 1 ", 60, " 1 "},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\xE2\x80\xA6"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
      {"\t\t\t\t", 3, mark("TAB") + mark("TAB") + mark("TAB") + "\xE2\x80\xA6"},
      {"&&&&", 2, "&amp;&amp;\xE2\x80\xA6"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlFileText(c.text, c.limit), c.expected) << c.text;
}

}  // namespace
}  // namespace qelvo
