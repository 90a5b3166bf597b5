// Placeholders until the media engine lands; each answers with a plain error.
#include "media/commands.hpp"

namespace vorlint::media {
namespace {
// Each unavailable command answers with the name it is given, followed by "is not available yet".
std::unexpected<std::string> not_yet(const char* name) {
  return std::unexpected(std::string(name) + " is not available yet");
}
}  // namespace

// Both serializers give the JSON literal null, whatever they receive.
std::string to_json(const ProbeInfo&) { return "null"; }
std::string to_json(const FontList&) { return "null"; }
// Every tool is reported as absent, whatever its name.
std::optional<std::string> find_binary(const std::string&) { return std::nullopt; }
Result<ProbeInfo> probe_info(const std::string&) { return not_yet("probe_info"); }
Result<std::string> render_proxy(const std::string&, const std::string&, const std::string&) {
  return not_yet("render_proxy");
}
// The path comes back unchanged, with no escaping at all.
std::string escape_for_filter(const std::string& path) { return path; }
// The progress emitter is never called, and every argument is ignored.
Result<std::string> export_video_blocking(const ProgressEmitter&, const std::string&, const std::string&,
                                          const std::string&, const std::string&, const std::string&,
                                          double) {
  return not_yet("export_video");
}
Result<std::string> write_ass(const std::string&, const std::string&) { return not_yet("write_ass"); }
Result<FontList> list_fonts() { return not_yet("list_fonts"); }

}  // namespace vorlint::media
