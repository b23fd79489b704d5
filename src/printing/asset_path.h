#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds one of the application's own asset files (e.g. "assets/fonts/Gill-Sans/GillSans-Bold.ttf").
// An installed program finds them under its install prefix (<prefix>/share/tesseladmin, located
// from the executable, so a moved or differently prefixed install still works). A program that
// runs from its build folder (scripts/run.sh, the tests) also looks in the source tree; once
// installed (the package is made from that same build) it does not, so a package that lacks a
// file shows it at once instead of borrowing the builder's.
// Empty when no root holds it.
[[nodiscard]] QString resolveAssetPath(const QString &relativePath);

// The folders searched, in order: the install prefix's data folder first.
[[nodiscard]] QStringList assetSearchRoots();
// The installed program's data folder, <prefix>/share/tesseladmin; empty without an application
// object, whose executable it is found from.
[[nodiscard]] QString installedDataDir();
// Replaces the folders searched (tests: a program without its files); nullopt restores them.
void setAssetSearchRoots(std::optional<QStringList> roots);

// The card cannot be drawn without its two font files. Which of them cannot be found (their file
// names), empty when both are there.
[[nodiscard]] QStringList missingCardFonts();
[[nodiscard]] inline bool cardFontsAvailable() { return missingCardFonts().isEmpty(); }
// What the admin is told when printing without them, in Arabic: which files, and where they
// belong.
[[nodiscard]] QString missingCardFontsMessage();
