// The bundle's Turtle files, written from the port tables: manifest.ttl and the plug-ins' .ttl.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "lv2/lv2.h"

namespace tessel::lv2 {

// One resource the manifest lists: a plug-in now, a UI (ui:X11UI, its own binary) beside it.
struct ManifestEntry {
  std::string URI;
  std::string Type;     // a CURIE with a prefix the manifest declares: "lv2:Plugin", "ui:X11UI"
  std::string Binary;   // the shared object, relative to the bundle
  std::string SeeAlso;  // the .ttl describing it, relative to the bundle
};

// What the description says of one plug-in beyond its ports.
struct PluginText {
  std::string URI;
  std::string Name;        // doap:name
  std::string License;     // doap:license, a URI
  std::string Maintainer;  // doap:maintainer's foaf:name
  int MinorVersion = 0;
  int MicroVersion = 0;
  std::string UI;  // the URI of its X11 UI (ui:ui), or empty for none
};

// manifest.ttl: each entry as `<URI> a TYPE ; lv2:binary <BINARY> ; rdfs:seeAlso <SEE_ALSO> .`
std::string ManifestTurtle(std::span<const ManifestEntry> entries);

// One plug-in's description: `a lv2:Plugin, lv2:UtilityPlugin`, its texts, lv2:hardRTCapable
// as an optional feature, its UI, and every port of the table.
std::string PluginTurtle(const PluginText& text, const PortTable& ports);

// One X11 UI's description (`a ui:X11UI`): what the UI glue needs of a host (ui:parent, and
// ui:idleInterface, which it offers as extension data) and what it uses when offered.
std::string UITurtle(const std::string& uri);

// The prefixes PluginTurtle's descriptions use, written once at the top of their file.
std::string TurtlePrefixes();

// A Turtle string literal of text: quoted, with quotes, backslashes and control characters
// escaped.
std::string TurtleString(std::string_view text);

}  // namespace tessel::lv2
