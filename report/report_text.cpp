/*
 * Turns byte strings that may hold ill-formed UTF-8 into text for JSON, plain lines and HTML. One
 * scanner, forEachCharacter, splits the input into well-formed characters and ill-formed parts;
 * validUtf8 and appendJsonString use it directly. forEachShownPart adds a layer on top that names
 * bad bytes and unseen characters as marks, which shownPlainText puts in brackets and the HTML
 * functions in a span. The views handed to a callback may point to short-lived local text, so a
 * callback must copy what it wants to keep.
 */
#include "report/report_text.h"

#include <cstdint>

#include "episode_file/colnames.h"
#include "platform/one_line_text.h"

namespace qelvo {

namespace {

// Three bytes in UTF-8, so one bad input byte can grow to three; the reserve calls below are a
// first guess at the size, not a bound.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// Calls `take(part, true)` for each well-formed character of `text` and `take(part, false)`
/// for each maximal ill-formed part (the bytes of Unicode's table of well-formed UTF-8).
template <class Take>
void forEachCharacter(std::string_view text, Take take) {
  // Start of the next character. Every round moves it on by at least one byte, so the loop ends on
  // whatever bytes the text holds.
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    // Bounds for the next continuation byte. Some lead bytes narrow them, but for the second byte
    // of the character only.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;  // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
      // A byte that can start no character (0x80 to 0xC1, 0xF5 to 0xFF) is an ill-formed part of
      // its own.
      take(text.substr(i, 1), false);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    // Stops before a byte that does not fit, so that byte is looked at again as a possible lead.
    // E2 82 41 gives the ill-formed part E2 82 and then a well-formed "A".
    while (end < i + length && end < text.size()) {
      const auto byte = static_cast<std::uint8_t>(text[end]);
      if (byte < low || byte > high) break;
      // The narrowed range held for the second byte; later ones may be anything from 0x80 to 0xBF.
      low = 0x80;
      high = 0xBF;
      ++end;
    }
    // Fewer bytes than the lead announced, through a misfit or the end of the text, make the part
    // ill-formed.
    take(text.substr(i, end - i), end == i + length);
    i = end;
  }
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Needs a non-empty `c`. The cast matters where char is signed: a lead byte such as 0xC3 would
// otherwise be negative and count as a control character.
bool isControl(std::string_view c) { return static_cast<unsigned char>(c[0]) < 0x20 || c[0] == 0x7F; }

/// The name of the mark for a well-formed character that cannot be seen, or nothing for one
/// that can.
std::string markName(std::string_view c) {
  if (isControl(c)) {
    switch (c[0]) {
      case '\t': return "TAB";
      case '\r': return "CR";
      case '\n': return "LF";
      case '\0': return "NUL";
      default: {
        const auto byte = static_cast<unsigned char>(c[0]);
        // The two hex digits are the byte's halves: 0x1F gives "U+001F", 0x7F gives "U+007F".
        return std::string("U+00") + kHexDigits[byte >> 4] + kHexDigits[byte & 0x0F];
      }
    }
  }
  if (c == "\xC2\xA0") return "NBSP";
  if (c == "\xEF\xBB\xBF") return "BOM";
  if (c == "\xE2\x80\x8B") return "ZWSP";
  if (c == "\xE2\x80\x8C") return "ZWNJ";
  if (c == "\xE2\x80\x8D") return "ZWJ";
  if (c == "\xE2\x81\xA0") return "WJ";
  return {};
}

/// The character reference of an HTML special character, or nothing.
std::string_view htmlReference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return {};
  }
}

}  // namespace

std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCharacter(text, [&out](std::string_view c, bool wellFormed) { out += wellFormed ? c : kReplacement; });
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  forEachCharacter(text, [&out](std::string_view c, bool wellFormed) {
    if (!wellFormed) {
      out += kReplacement;
      return;
    }
    // The first byte is enough to decide: a character of several bytes starts at 0xC2 or above,
    // which matches no case and is not below 0x20.
    const auto byte = static_cast<unsigned char>(c[0]);
    switch (c[0]) {
      case '"': out += "\\\""; return;
      case '\\': out += "\\\\"; return;
      case '\b': out += "\\b"; return;
      case '\f': out += "\\f"; return;
      case '\n': out += "\\n"; return;
      case '\r': out += "\\r"; return;
      case '\t': out += "\\t"; return;
      default: break;
    }
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
      return;
    }
    out += c;
  });
  out += '"';
}

void forEachShownPart(std::string_view text, const std::function<void(std::string_view part, bool isMark)>& take) {
  forEachCharacter(text, [&take](std::string_view c, bool wellFormed) {
    if (!wellFormed) {
      // Each byte on its own: a reader looking for the text in the file sees bytes.
      for (const char b : c) {
        const auto byte = static_cast<unsigned char>(b);
        const char name[] = {'0', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
        // The view is into the local array and ends with this round of the loop.
        take(std::string_view(name, sizeof name), true);
      }
      return;
    }
    if (const std::string name = markName(c); !name.empty()) {
      take(name, true);
    } else {
      take(c, false);
    }
  });
}

std::string shownPlainText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachShownPart(text, [&out](std::string_view part, bool isMark) {
    if (isMark) {
      out += '[';
      out += part;
      out += ']';
    } else {
      out += part;
    }
  });
  return out;
}

namespace {

/// Appends a part of forEachShownPart as HTML element content.
void appendHtmlPart(std::string& out, std::string_view part, bool isMark) {
  if (isMark) {
    out += "<span class=\"mark\">";
    out += part;
    // A part that is no mark is one whole character, so its first byte tells whether it needs a
    // reference. Mark names hold letters, digits and "+", and need none.
    out += "</span>";
  } else if (const std::string_view reference = htmlReference(part[0]); !reference.empty()) {
    out += reference;
  } else {
    out += part;
  }
}

}  // namespace

std::string htmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachShownPart(text, [&out](std::string_view part, bool isMark) { appendHtmlPart(out, part, isMark); });
  return out;
}

std::string htmlFileText(std::string_view text, std::size_t limit) {
  std::string out;
  out.reserve(text.size());
  std::size_t parts = 0;
  bool cut = false;
  forEachShownPart(text, [&](std::string_view part, bool isMark) {
    if (cut) return;
    // The part after the last allowed one brings the ellipsis: with a limit of 60, a text of 60
    // parts stays whole and a 61st is replaced. The walk cannot be stopped from here, so `cut`
    // makes the remaining calls do nothing.
    if (parts++ == limit) {
      out += "\xE2\x80\xA6";  // …
      cut = true;
      return;
    }
    appendHtmlPart(out, part, isMark);
  });
  return out;
}

std::string quotedOnOneLine(std::string_view text) {
  std::string out = "\"";
  platform::appendOnOneLine(out, text, platform::QuotesInLine::kEscaped);
  return out + '"';
}

std::string shortRecordSentence(std::size_t fields) {
  // The test keeps the unsigned subtraction from wrapping when a record has all its fields or
  // more. With 58 fields, one is lacking and the sentence takes its singular form.
  const std::size_t lacked = fields < kFieldCount ? kFieldCount - fields : 0;
  return "the record has " + std::to_string(fields) + (fields == 1 ? " field" : " fields") + " of " +
         std::to_string(kFieldCount) + "; the " + std::to_string(lacked) +
         (lacked == 1 ? " field it lacks is a missing value" : " fields it lacks are missing values");
}

}  // namespace qelvo
