#pragma once
// Workbook XML parts parsed as they inflate (libxml2's SAX interface): the handler sees each
// element's start with its attributes, its end, and the text between, and nothing is kept that
// the handler does not keep itself. Names are local names, without their namespace prefix,
// since writers choose prefixes freely; namespaces are not resolved (nor checked) at all.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "computer/files/zip_archive.hpp"

namespace velto::computer::files::detail {

// Elements may nest this deep; a part nested deeper is refused. Office software nests a few
// dozen levels.
constexpr std::size_t kMaxXmlDepth = 1000;

class XmlAttributes {
 public:
  // libxml2's attributes: name and value after name and value, ending with a null name.
  explicit XmlAttributes(const unsigned char** attributes) : attributes_(attributes) {}

  // The value of the first attribute of this local name; empty when there is none.
  std::string_view get(std::string_view local) const { return find(local, nullptr); }
  bool has(std::string_view local) const {
    bool found = false;
    find(local, &found);
    return found;
  }
  // Whether any attribute of this local name has this value.
  bool any_equals(std::string_view local, std::string_view value) const;

 private:
  // Calls f(local name, value) for each attribute until it returns true.
  template <class F>
  bool each(F&& f) const;
  std::string_view find(std::string_view local, bool* found) const;

  const unsigned char** attributes_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void end(std::string_view name) = 0;
  // Text and CDATA, in pieces; white space is text too.
  virtual void text(std::string_view text) = 0;

  // Whether the handler has all it needs, so that the rest of the part need not be read.
  bool done() const { return done_; }

 protected:
  void stop() { done_ = true; }

 private:
  bool done_ = false;
};

// Parses the entry of this name through the handler, until its end or until the handler is
// done. The error describes why the part cannot be read: missing, damaged, not well-formed,
// nested too deeply, or (too_large) inflating past the archive's limit. A document type
// declaration is refused: no office part has one, and its entities could multiply the text.
[[nodiscard]] std::expected<void, ZipError> parse_part(ZipArchive& zip, std::string_view name,
                                                       XmlHandler& handler);

}  // namespace velto::computer::files::detail
