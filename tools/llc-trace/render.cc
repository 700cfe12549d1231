// Text and JSON renderings of a record.
#include "render.h"

#include <time.h>

#include <cstdio>
#include <utility>

#include "status/result_codes.h"
#include "text.h"

namespace llc::tool {

// Copies text with its control bytes turned into visible \x escapes. Ordinary bytes are gathered
// into runs and appended in one call; the loop leaves a run only at a byte that needs a decision,
// handles that one, then starts the next run.
void AppendPrintable(std::string& out, std::string_view text) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // A run of bytes that stand for themselves, appended at once.
    const size_t from = i;
    for (; i < n; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // 0xC2 ends a run although it is often harmless, because only the byte after it tells
      // whether the pair is a C1 control.
      if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xC2) break;
    }
    out.append(text.data() + from, i - from);
    if (i == n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    // At the end of the text next is 0, so a final 0xC2 falls through to the last branch and is
    // copied as it is.
    const auto next = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c != 0xC2) {
      AppendEscaped(out, "\\x", c);
      ++i;
    } else if (next >= 0x80 && next <= 0x9F) {
      // U+0080 to U+009F in UTF-8: a terminal that reads UTF-8 takes them as C1 controls.
      AppendEscaped(out, "\\x", c);
      AppendEscaped(out, "\\x", next);
      // Both bytes of the pair are consumed here; the other branches consume one.
      i += 2;
    } else {
      // An ordinary character such as C2 A9: only the lead byte is copied here, and A9 starts the
      // next run.
      out += static_cast<char>(c);
      ++i;
    }
  }
}

std::string Printable(std::string_view text) {
  std::string out;
  AppendPrintable(out, text);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const size_t from = i;
    for (; i < n; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
    }
    out.append(text.data() + from, i - from);
    if (i == n) break;
    // The stopping byte is consumed here, so every pass of the outer loop moves forward.
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      // Control characters and bytes of the writer's code page, taken as
      // Latin-1 so that the output stays valid UTF-8.
      AppendEscaped(out, "\\u00", c);
    }
  }
  out += '"';
}

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

namespace {

void AppendHexBytes(std::string& out, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) AppendHex(out, b, 2);
}

}  // namespace

// The result goes between JSON quotes in AppendJson without escaping, so a name added here must
// hold no quote, backslash or control character.
const char* KindName(uint8_t kind) {
  switch (kind) {
    case 1: return "point";
    case 2: return "error";
    case 3: return "text";
    case 4: return "data";
  }
  return "kind?";
}

// Days from 1970-01-01 to a Gregorian date, negative before it. Years are counted from March, so
// that a leap day falls at the end of its year. For 1970-01-01, y becomes 1969, era 4, yoe 369,
// doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: -1 gives
  // era -1 and yoe 399, which keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March becomes month 0 and February month 11. The 153 / 5 term spreads the 30- and 31-day
  // months, so March 1 gives 0 and January 1 gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

namespace {

// Breaks seconds since 1970 into calendar fields, in UTC or the local zone; false when the time
// cannot be converted, and then tm must not be used.
bool Calendar(int64_t seconds, bool utc, struct tm* tm) {
#if defined(_WIN32)
  // The runtime's time_t is 32 bits on 32-bit Windows: its 64-bit calls.
  const __time64_t t = seconds;
  return (utc ? _gmtime64_s(tm, &t) : _localtime64_s(tm, &t)) == 0;
#else
  // With a 32-bit time_t the cast below would cut off later times, so such a build is stopped
  // here.
  static_assert(sizeof(time_t) == 8, "the build sets _TIME_BITS=64");
  const time_t t = static_cast<time_t>(seconds);
  return (utc ? gmtime_r(&t, tm) : localtime_r(&t, tm)) != nullptr;
#endif
}

}  // namespace

// Reads the local wall clock as though it were UTC and subtracts the true time. In a zone one hour
// ahead, second 0 shows as 01:00:00, which gives 3600. The offset is that of the given moment, so
// daylight saving is taken into account. A time that cannot be converted gives 0.
int64_t UtcOffsetSeconds(int64_t seconds) {
  struct tm tm {};
  if (!Calendar(seconds, false, &tm)) return 0;
  const int64_t local = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                      static_cast<unsigned>(tm.tm_mday)) * 86400 +
                        tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return local - seconds;
}

// With utc set, 1500000 gives 1970-01-01T00:00:01.500000Z. Only the six fraction digits are made
// anew on each call; the text on either side of them comes from the kept second.
void AppendIsoTime(std::string& out, uint64_t micros, bool utc) {
  const int64_t seconds = static_cast<int64_t>(micros / 1000000);
  const unsigned fraction = static_cast<unsigned>(micros % 1000000);
  // Records come in runs within one second: the date and the offset of the
  // last second asked for are kept.
  struct Second {
    // No real time matches -1, since micros is unsigned, so the first call on a thread fills the
    // texts.
    int64_t seconds = -1;
    bool utc = false;
    char date[64] = "";
    char zone[16] = "";
  };
  // One copy per thread, so no lock is needed.
  static thread_local Second last;
  if (last.seconds != seconds || last.utc != utc) {
    struct tm tm {};
    // When there is no calendar form, the date becomes @ and the plain seconds, so a line still
    // carries its time.
    if (!Calendar(seconds, utc, &tm) || strftime(last.date, sizeof last.date, "%Y-%m-%dT%H:%M:%S", &tm) == 0) {
      std::snprintf(last.date, sizeof last.date, "@%lld", static_cast<long long>(seconds));
    }
    std::snprintf(last.zone, sizeof last.zone, "Z");
    if (!utc) {
      const int64_t off = UtcOffsetSeconds(seconds);
      // The sign is printed separately, so hours and minutes come from the absolute value: -12600
      // gives 3 and 30, printed as -03:30.
      const int64_t a = off < 0 ? -off : off;
      std::snprintf(last.zone, sizeof last.zone, "%c%02d:%02d", off < 0 ? '-' : '+', static_cast<int>(a / 3600),
                    static_cast<int>(a / 60 % 60));
    }
    last.seconds = seconds;
    last.utc = utc;
  }
  out += last.date;
  out += '.';
  AppendDecimal(out, fraction, 6);
  out += last.zone;
}

std::string IsoTime(uint64_t micros, bool utc) {
  std::string out;
  AppendIsoTime(out, micros, utc);
  return out;
}

std::string StatusList(const std::set<uint16_t>& ids) {
  std::string out;
  for (uint16_t id : ids) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

std::string CodeText(uint32_t code) {
  const ResultCodeInfo* c = FindResultCode(code);
  return c == nullptr ? std::string() : std::string(c->name) + ": " + c->meaning;
}

// Shows at most 32 bytes but gives the full count: 40 bytes end in " ... (40 bytes)".
void AppendHexPreview(std::string& out, std::span<const uint8_t> bytes) {
  constexpr size_t kShown = 32;
  for (size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    if (i) out += ' ';
    AppendHex(out, bytes[i], 2);
  }
  if (bytes.size() > kShown) out += " ...";
  out += " (";
  AppendDecimal(out, bytes.size());
  out += " bytes)";
}

std::string HexPreview(std::span<const uint8_t> bytes) {
  std::string out;
  AppendHexPreview(out, bytes);
  return out;
}

namespace {

// "name=1,2,3": decimal or 8-digit hexadecimal words joined by commas.
template <size_t N>
void AppendWords(std::string& out, std::string_view name, const uint32_t (&words)[N], bool hex) {
  // The name is appended untouched, which lets AppendJson pass punctuation such as brackets along
  // with it.
  out += name;
  for (size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    if (hex) AppendHex(out, words[i], 8);
    else AppendDecimal(out, words[i]);
  }
}

// The part of a line that depends on the kind. Data records and unknown kinds share the default
// branch and show a hex preview.
void AppendDecoded(std::string& out, const trace::Record& r) {
  switch (r.kind) {
    case 1: {
      out += "A=";
      AppendDecimal(out, r.PointA());
      out += " B=";
      AppendDecimal(out, r.PointB());
      auto extra = r.PointExtra();
      if (!extra.empty()) {
        if (r.PointHasText()) {
          out += " \"";
          AppendPrintable(out, std::string_view(reinterpret_cast<const char*>(extra.data()), extra.size()));
          out += '"';
        } else {
          out += ' ';
          AppendHexPreview(out, extra);
        }
      }
      return;
    }
    case 2: {
      auto e = r.Error();
      // Without a decoded error structure the raw bytes are shown instead, so the record still
      // says something.
      if (!e) {
        out += "error info cut: ";
        AppendHexPreview(out, r.data);
        return;
      }
      out += "code=0x";
      AppendHex(out, e->code, 8);
      out += " record=";
      AppendDecimal(out, e->recordId);
      const uint32_t args[3] = {e->arg1, e->arg2, e->arg3};
      AppendWords(out, " args=", args, false);
      AppendWords(out, " detail=", e->detail, true);
      AppendWords(out, " ext=", e->ext, true);
      out += " thread=";
      AppendDecimal(out, e->threadId);
      out += " cancel=";
      AppendDecimal(out, e->cancel);
      out += " status=";
      AppendDecimal(out, e->statusId);
      if (const ResultCodeInfo* c = FindResultCode(e->code)) {
        out += " (";
        out += c->name;
        out += ": ";
        out += c->meaning;
        out += ')';
      }
      return;
    }
    case 3:
      out += '"';
      AppendPrintable(out, r.Text());
      out += '"';
      return;
    default:
      AppendHexPreview(out, r.data);
  }
}

// `,"name":` and a decimal number.
void AppendField(std::string& out, std::string_view name, uint64_t v) {
  // The leading comma means a member must already stand before this one in the object. The name is
  // not escaped.
  out += ",\"";
  out += name;
  out += "\":";
  AppendDecimal(out, v);
}

}  // namespace

// Adds no newline. Matches searches this same text for --grep, so a change of layout also changes
// which records that filter keeps. The time in front is the one passed in, while us= is the
// record's own field.
void AppendLine(std::string& out, const trace::Record& r, uint64_t micros, bool utc) {
  AppendIsoTime(out, micros, utc);
  out += " us=";
  AppendDecimal(out, r.microseconds, 6);
  out += " pid=";
  AppendDecimal(out, r.processId);
  out += " tid=";
  AppendDecimal(out, r.threadId);
  out += " seq=";
  AppendDecimal(out, r.sequence);
  out += " status=";
  AppendDecimal(out, r.statusId);
  out += ' ';
  out += KindName(r.kind);
  out += " cat=";
  AppendDecimal(out, r.category);
  out += " id=";
  AppendDecimal(out, r.id);
  out += r.cut ? " (cut) " : " ";
  AppendDecoded(out, r);
}

std::string RenderLine(const trace::Record& r, uint64_t micros, bool utc) {
  std::string out;
  AppendLine(out, r, micros, utc);
  return out;
}

// Builds one object by hand, without a newline. "file" comes first and has no comma; what follows
// brings its own.
void AppendJson(std::string& out, const trace::Record& r, uint64_t micros, std::string_view file, bool utc) {
  out += "{\"file\":";
  AppendJsonString(out, file);
  AppendField(out, "offset", r.offset);
  AppendField(out, "version", r.version);
  AppendField(out, "kind", r.kind);
  out += ",\"kind_name\":\"";
  out += KindName(r.kind);
  out += '"';
  const std::pair<std::string_view, uint32_t> header[] = {
      {"category", r.category},   {"id", r.id},          {"length", r.length},
      {"time_flags", r.timeFlags}, {"sequence", r.sequence}, {"pid", r.processId},
      {"tid", r.threadId},        {"seconds", r.seconds}, {"milliseconds", r.milliseconds},
      {"microseconds", r.microseconds}, {"status_id", r.statusId}, {"owner_tid", r.ownerThreadId}};
  for (const auto& [name, value] : header) AppendField(out, name, value);
  out += ",\"time\":\"";
  AppendIsoTime(out, micros, utc);
  out += '"';
  AppendField(out, "ts_us", micros);
  out += r.cut ? ",\"cut\":true" : ",\"cut\":false";
  // Unlike the preview in text lines, this writes every byte, so no data is lost.
  auto bytes = [&](std::span<const uint8_t> b) {
    out += ",\"bytes\":\"";
    AppendHexBytes(out, b);
    out += '"';
  };
  switch (r.kind) {
    case 1: {
      AppendField(out, "a", r.PointA());
      AppendField(out, "b", r.PointB());
      auto extra = r.PointExtra();
      // A point marked as text gets its key even when the text is empty; without that mark, empty
      // extra data gives no key.
      if (r.PointHasText()) {
        out += ",\"text\":";
        AppendJsonString(out, std::string_view(reinterpret_cast<const char*>(extra.data()), extra.size()));
      } else if (!extra.empty()) {
        bytes(extra);
      }
      break;
    }
    case 2: {
      auto e = r.Error();
      // An error that cannot be decoded has "bytes" in place of "error", so a reader must accept
      // either.
      if (!e) {
        bytes(r.data);
        break;
      }
      // The code opens the nested object, so it is written without AppendField and its comma.
      out += ",\"error\":{\"code\":";
      AppendDecimal(out, e->code);
      AppendField(out, "record_id", e->recordId);
      AppendField(out, "arg1", e->arg1);
      AppendField(out, "arg2", e->arg2);
      AppendField(out, "arg3", e->arg3);
      AppendWords(out, ",\"detail\":[", e->detail, false);
      // This name first closes the detail array; the bracket after the call closes ext. Words are
      // decimal here because JSON has no hexadecimal numbers.
      AppendWords(out, "],\"ext\":[", e->ext, false);
      out += ']';
      AppendField(out, "thread_id", e->threadId);
      AppendField(out, "cancel", e->cancel);
      AppendField(out, "status_id", e->statusId);
      if (const ResultCodeInfo* c = FindResultCode(e->code)) {
        out += ",\"code_name\":";
        AppendJsonString(out, c->name);
        out += ",\"code_meaning\":";
        AppendJsonString(out, c->meaning);
      }
      out += '}';
      break;
    }
    case 3:
      out += ",\"text\":";
      AppendJsonString(out, r.Text());
      break;
    default:
      bytes(r.data);
  }
  out += '}';
}

std::string RenderJson(const trace::Record& r, uint64_t micros, const std::string& file, bool utc) {
  std::string out;
  AppendJson(out, r, micros, file, utc);
  return out;
}

}  // namespace llc::tool
