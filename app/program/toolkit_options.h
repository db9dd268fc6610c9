#pragma once

class QCommandLineParser;

// Qt's own command-line options, which every Qt program takes (-style,
// -platform, -qwindowgeometry, ...). The parser accepts them, single dash
// or double, hidden from the help; the application object reads them
// itself once the window is to start.
void acceptToolkitOptions(QCommandLineParser& parser);
