/*
 * Chooses the reader or writer for a format and carries an import from raw bytes to an exit
 * status. import_bytes sets up the starting table, turns away UTF-16 and UTF-32, then lets one
 * reader work with a Placer that was given the same Imported. Errors travel as notes in that
 * result, so outcome() asks failed() before it looks at the summary, and exit_status() turns the
 * answer into a number.
 */
#include "formats/formats.h"

#include <cstring>

#include "formats/placer.h"

namespace formats {

bool parse_format(std::string_view name, Format& format) {
  if (name == "chirp") {
    format = Format::chirp;
  } else if (name == "gqrx") {
    format = Format::gqrx;
  } else if (name == "bc125at") {
    format = Format::bc125at;
  } else if (name == "radioreference" || name == "rr") {
    format = Format::radioreference;
  } else if (name == "cubicsdr") {
    format = Format::cubicsdr;
  } else if (name == "sdrpp") {
    format = Format::sdrpp;
  } else {
    return false;
  }
  return true;
}

Exported export_table(Format format, const ChannelArray& table, int bank) {
  switch (format) {
    case Format::chirp:
      return export_chirp(table, bank);
    case Format::gqrx:
      return export_gqrx(table, bank);
    case Format::bc125at:
      return export_bc125at(table, bank);
    case Format::cubicsdr:
      return export_cubicsdr(table, bank);
    case Format::sdrpp:
      return export_sdrpp(table, bank);
    case Format::radioreference:
      break;  // read only: the command refuses it first
  }
  return {};
}

namespace {

// The wide encodings a spreadsheet or an editor may save in, by their
// byte-order mark or by the NULs of their first characters: "UTF-32",
// "UTF-16", or nullptr for neither.
const char* wide_encoding(std::string_view bytes) {
  using namespace std::string_view_literals;
  auto at = [&](std::size_t k) { return k < bytes.size() ? bytes[k] : '\x01'; };
  // UTF-32 goes first: its little-endian mark FF FE 00 00 begins with UTF-16's FF FE. The sv
  // suffix keeps the NULs, at which a plain literal would end.
  if (bytes.substr(0, 4) == "\xFF\xFE\0\0"sv || bytes.substr(0, 4) == "\0\0\xFE\xFF"sv) return "UTF-32";
  if (bytes.size() >= 8 && ((at(0) != 0 && at(1) == 0 && at(2) == 0 && at(3) == 0) ||
                            (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) != 0)))
    return "UTF-32";
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  // Without a mark, "A," in little-endian UTF-16 is 41 00 2C 00, a pattern that plain text in
  // UTF-8 does not show.
  if (bytes.size() >= 4 &&
      ((at(0) != 0 && at(1) == 0 && at(3) == 0) || (at(0) == 0 && at(2) == 0 && at(1) != 0)))
    return "UTF-16";
  return nullptr;
}

}  // namespace

Imported import_bytes(Format format, std::string_view bytes, const ImportOptions& options, const ChannelArray* base) {
  Imported in;
  // merge wins over bank when both are set. Without a base the table starts empty, whatever the
  // options say.
  if (base && options.merge) {
    in.table = *base;
  } else if (base && options.bank > 0) {
    in.table = *base;
    for (int n = model::kBankChannels * (options.bank - 1) + 1; n <= model::kBankChannels * options.bank; ++n)
      in.table[static_cast<std::size_t>(n)] = CHANNEL{};
  }
  if (const char* wide = wide_encoding(bytes)) {
    in.notes.push_back({1, true, std::string(wide) + " is not supported; save the file as UTF-8"});
    // The error note makes failed() true, so base channels already copied into the table do not
    // count as a result.
    return in;
  }
  // The SDR programs' files name each bookmark's bank by its tag, group or
  // list.
  Placer placer(options, in, format == Format::gqrx || format == Format::cubicsdr || format == Format::sdrpp);
  switch (format) {
    case Format::chirp:
      read_chirp(bytes, options.lossy, in, placer);
      break;
    case Format::gqrx:
      read_gqrx(bytes, options.lossy, in, placer);
      break;
    case Format::bc125at:
      read_bc125at(bytes, options.lossy, in, placer);
      break;
    case Format::radioreference:
      read_radioreference(bytes, options, in, placer);
      break;
    case Format::cubicsdr:
      read_cubicsdr(bytes, options.lossy, in, placer);
      break;
    case Format::sdrpp:
      read_sdrpp(bytes, options.lossy, in, placer);
      break;
  }
  placer.finish();
  // Runs after finish(), and not when an error already stands, so a failed read gets no second
  // error.
  if (!in.failed() && in.summary.found() == 0) in.notes.push_back({0, true, "no channels found"});
  return in;
}

Outcome Imported::outcome() const {
  if (failed()) return Outcome::error;
  // Channels already present count as success only if none lacked room: 3 already and 2 without
  // room give no_room, but a single imported channel gives placed.
  if (summary.imported > 0 || (summary.already > 0 && summary.no_room == 0)) return Outcome::placed;
  return summary.no_room > 0 ? Outcome::no_room : Outcome::nothing;
}

int exit_status(Outcome outcome) {
  switch (outcome) {
    case Outcome::placed:
      return 0;
    case Outcome::no_room:
      return 1;
    case Outcome::error:
    case Outcome::nothing:
      break;
  }
  return 2;
}

Imported import_bytes(Format format, std::string_view bytes, bool lossy) {
  ImportOptions options;
  options.lossy = lossy;
  // An ImportOptions argument selects the overload above; passing the bool on would call this one
  // again.
  return import_bytes(format, bytes, options);
}


}  // namespace formats
