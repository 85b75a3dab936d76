// Turtle text of the manifest and of the plug-in descriptions.
#include "lv2/turtle.h"

#include <cstdio>

#include "base/format.h"

namespace tessel::lv2 {

namespace {

// A number as a Turtle decimal or double literal: nine significant digits (ranges and defaults
// are plain values a user reads), always with a point or an exponent so it stays a number of
// the float ports' kind.
std::string number(double v) {
  // Nine significant digits with sign, point and a three-digit exponent take 16 characters, well
  // within the buffer.
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", v);
  std::string s = text;
  // "%.9g" drops a trailing point, so 440 prints as "440" and becomes "440.0"; 0.5 and 1e+10
  // already carry a mark and stay as they are.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// The text is a ready list of objects for lv2:portProperty; an empty one means the style adds no
// property.
const char* styleProperties(ControlStyle style) {
  switch (style) {
    case ControlStyle::Continuous:
      return "";
    case ControlStyle::Integer:
      return "lv2:integer";
    case ControlStyle::Toggled:
      return "lv2:toggled";
    case ControlStyle::Enumeration:
      return "lv2:integer, lv2:enumeration";
  }
  return "";
}

// Writes one port as a blank node in the list that PluginTurtle opens with lv2:port. Optional
// parts bring their own leading " ;", so the text before them stays unterminated and the closing
// bracket can follow whichever part came last.
void writePort(std::string& out, const Port& port, bool last) {
  const char* kind = port.Kind == PortKind::ControlInput ? "lv2:ControlPort" : "lv2:AudioPort";
  const char* direction = port.Kind == PortKind::AudioOutput ? "lv2:OutputPort" : "lv2:InputPort";
  out += Sprintf("[\n    a %s, %s ;\n", direction, kind);
  out += Sprintf("    lv2:index %d ;\n    lv2:symbol %s ;\n    lv2:name %s", port.Index,
                 TurtleString(port.Symbol), TurtleString(port.Name));
  if (port.Kind == PortKind::ControlInput) {
    out += Sprintf(" ;\n    lv2:default %s ;\n    lv2:minimum %s ;\n    lv2:maximum %s",
                   number(port.Default), number(port.Minimum), number(port.Maximum));
    std::string properties = styleProperties(port.Style);
    // The separator depends on whether the style gave a property: Integer yields "lv2:integer,
    // pprops:logarithmic", Continuous just "pprops:logarithmic".
    if (port.Logarithmic)
      properties += properties.empty() ? "pprops:logarithmic" : ", pprops:logarithmic";
    if (!properties.empty()) out += " ;\n    lv2:portProperty " + properties;
    // rangeSteps counts values while Steps counts the intervals between them, so 4 steps are
    // written as 5. A Toggled port is left out, its property already limiting it to two values; a
    // Continuous port on a stepped parameter does get the line.
    if (port.Steps > 0 && port.Style != ControlStyle::Toggled) {
      out += Sprintf(" ;\n    pprops:rangeSteps %d", port.Steps + 1);
    }
    // The unit stands in angle brackets without escaping, so it has to be a full URI and not a
    // prefixed name.
    if (!port.Unit.empty()) out += " ;\n    units:unit <" + port.Unit + ">";
    for (size_t i = 0; i < port.ScalePoints.size(); ++i) {
      // The first point opens the predicate; the later ones continue its object list with a comma.
      out += i == 0 ? " ;\n    lv2:scalePoint " : " ,\n      ";
      out += Sprintf("[ rdfs:label %s ; rdf:value %s ]", TurtleString(port.ScalePoints[i].Label),
                     number(port.ScalePoints[i].Value));
    }
  }
  // The last port ends the whole plug-in statement with a full stop; the others leave it open for
  // the next port.
  out += last ? "\n  ] .\n" : "\n  ] , ";
}

}  // namespace

std::string TurtleString(std::string_view text) {
  std::string s = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          s += Sprintf("\\u%04X", static_cast<int>(c));
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

std::string ManifestTurtle(std::span<const ManifestEntry> entries) {
  // Type is written as it stands, so its prefix has to be one of these three.
  std::string out =
      "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n";
  for (const ManifestEntry& e : entries) {
    out += Sprintf("\n<%s>\n  a %s ;\n  lv2:binary <%s> ;\n  rdfs:seeAlso <%s> .\n", e.URI, e.Type,
                   e.Binary, e.SeeAlso);
  }
  return out;
}

std::string TurtlePrefixes() {
  // A description carries no prefixes of its own, so this text must come before it in the file.
  // The ui, opts and urid prefixes also serve the text UITurtle returns.
  return "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
         "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
         "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
         "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
         "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
         "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
         "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
         "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";
}

std::string PluginTurtle(const PluginText& text, const PortTable& ports) {
  // Each piece up to the ports ends with a semicolon, keeping a single statement about the plug-in
  // open.
  std::string out =
      Sprintf("\n<%s>\n  a lv2:Plugin, lv2:UtilityPlugin, doap:Project ;\n", text.URI);
  out +=
      Sprintf("  doap:name %s ;\n  doap:license <%s> ;\n", TurtleString(text.Name), text.License);
  out += Sprintf("  doap:maintainer [ foaf:name %s ] ;\n", TurtleString(text.Maintainer));
  out += Sprintf("  lv2:minorVersion %d ;\n  lv2:microVersion %d ;\n", text.MinorVersion,
                 text.MicroVersion);
  if (!text.UI.empty()) out += Sprintf("  ui:ui <%s> ;\n", text.UI);
  // The predicate is left without an object here; writePort supplies the objects, and the flag for
  // the last index closes the statement.
  out += "  lv2:optionalFeature lv2:hardRTCapable ;\n  lv2:port ";
  const std::span<const Port> all = ports.Ports();
  for (size_t i = 0; i < all.size(); ++i) writePort(out, all[i], i + 1 == all.size());
  return out;
}

// The features read in ui_instance.cc: the parent and the idle calls are needed (instantiate
// refuses a host without a parent; without idle calls the editor never ticks), the others used
// when given. The panel has a fixed size: the user does not resize it.
std::string UITurtle(const std::string& uri) {
  return Sprintf(
      "\n<%s>\n  a ui:X11UI ;\n"
      "  lv2:requiredFeature ui:idleInterface, ui:parent ;\n"
      "  lv2:optionalFeature ui:noUserResize, ui:resize, ui:touch, opts:options, urid:map ;\n"
      "  lv2:extensionData ui:idleInterface .\n",
      uri);
}

}  // namespace tessel::lv2
