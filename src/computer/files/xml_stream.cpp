// libxml2's push parser, fed with the pieces of a ZIP entry. The parser keeps its default
// limits (no single text, name or attribute beyond its "huge" size); the depth and the document
// type declaration are checked here.
#include "computer/files/xml_stream.hpp"

#include <libxml/parser.h>

#include <memory>
#include <mutex>
#include <optional>

namespace velto::computer::files::detail {
namespace {

std::string_view view(const xmlChar* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

// A name without its namespace prefix.
std::string_view local_name(const xmlChar* name) {
  const std::string_view text = view(name);
  const std::size_t colon = text.find(':');
  return colon == std::string_view::npos ? text : text.substr(colon + 1);
}

// The state of one parse, reached from libxml2's callbacks through the context's user data.
struct Parse {
  XmlHandler& handler;
  xmlParserCtxtPtr context = nullptr;
  std::size_t depth = 0;
  std::optional<std::string> refusal;  // why the parse was stopped, when not by the handler

  void refuse(std::string text) {
    if (!refusal) refusal = std::move(text);
    xmlStopParser(context);
  }
  void stop_if_done() {
    if (handler.done()) xmlStopParser(context);
  }
};

Parse& parse_of(void* context) {
  return *static_cast<Parse*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

void on_start(void* context, const xmlChar* name, const xmlChar** attributes) {
  Parse& parse = parse_of(context);
  if (++parse.depth > kMaxXmlDepth) {
    parse.refuse("elements nest deeper than " + std::to_string(kMaxXmlDepth) + " levels");
    return;
  }
  parse.handler.start(local_name(name), XmlAttributes(attributes));
  parse.stop_if_done();
}

void on_end(void* context, const xmlChar* name) {
  Parse& parse = parse_of(context);
  --parse.depth;
  parse.handler.end(local_name(name));
  parse.stop_if_done();
}

void on_text(void* context, const xmlChar* text, int length) {
  Parse& parse = parse_of(context);
  parse.handler.text(
      std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
  parse.stop_if_done();
}

void on_doctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  parse_of(context).refuse("a document type declaration is not allowed");
}

// libxml2 reports errors through these as well as in the context's last error, which is read
// after the parse; nothing is printed.
void quiet(void*, const char*, ...) {}

std::string error_text(xmlParserCtxtPtr context) {
  const xmlError* error = xmlCtxtGetLastError(context);
  std::string message = error != nullptr && error->message != nullptr ? error->message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) return "not well-formed XML";
  return message + " at line " + std::to_string(error->line);
}

struct FreeContext {
  void operator()(xmlParserCtxtPtr context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

template <class F>
bool XmlAttributes::each(F&& f) const {
  if (attributes_ == nullptr) return false;
  for (const xmlChar** a = attributes_; a[0] != nullptr; a += 2) {
    const std::string_view name = view(a[0]);
    // Namespace declarations are not attributes of the element.
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    if (f(local_name(a[0]), view(a[1]))) return true;
  }
  return false;
}

std::string_view XmlAttributes::find(std::string_view local, bool* found) const {
  std::string_view value;
  const bool hit = each([&](std::string_view name, std::string_view v) {
    if (name != local) return false;
    value = v;
    return true;
  });
  if (found != nullptr) *found = hit;
  return value;
}

bool XmlAttributes::any_equals(std::string_view local, std::string_view value) const {
  return each(
      [&](std::string_view name, std::string_view v) { return name == local && v == value; });
}

std::expected<void, ZipError> parse_part(ZipArchive& zip, std::string_view name,
                                         XmlHandler& handler) {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });

  // The plain (SAX1) interface: names as written, no namespace processing, which would cost
  // an error report for every element whose prefix a part leaves undeclared.
  xmlSAXHandler sax{};
  sax.startElement = on_start;
  sax.endElement = on_end;
  sax.characters = on_text;
  // White space between elements is delivered as text too, whatever the parser thinks of it.
  sax.ignorableWhitespace = on_text;
  sax.cdataBlock = on_text;
  sax.internalSubset = on_doctype;
  sax.warning = quiet;
  sax.error = quiet;
  sax.fatalError = quiet;

  Parse parse{handler, nullptr, 0, std::nullopt};
  const std::unique_ptr<xmlParserCtxt, FreeContext> context(
      xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr));
  if (!context) return std::unexpected(ZipError{std::string(name) + ": out of memory"});
  parse.context = context.get();
  context->_private = &parse;
  // Entities are replaced so that "&amp;" in an attribute reads as "&"; with no document type
  // declaration, only the predefined ones and character references exist.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NOENT | XML_PARSE_NONET);

  const auto failed = [&]() -> bool { return parse.refusal || context->wellFormed == 0; };
  auto streamed = zip.stream(name, [&](std::string_view piece) {
    xmlParseChunk(context.get(), piece.data(), static_cast<int>(piece.size()), 0);
    return !failed() && !handler.done();
  });
  if (!streamed) {
    streamed.error().text = std::string(name) + ": " + streamed.error().text;
    return std::unexpected(std::move(streamed.error()));
  }
  if (!failed() && !handler.done()) xmlParseChunk(context.get(), nullptr, 0, 1);
  if (parse.refusal) return std::unexpected(ZipError{std::string(name) + ": " + *parse.refusal});
  if (!handler.done() && context->wellFormed == 0) {
    return std::unexpected(ZipError{std::string(name) + ": " + error_text(context.get())});
  }
  return {};
}

}  // namespace velto::computer::files::detail
