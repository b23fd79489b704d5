#pragma once

// Screen readers and password fields, mended for Qt Quick 6.4, which gets both wrong:
//   - it drops a password field's accessible name (the attached Accessible.name reads as empty
//     while the field is a password field), so a screen reader says "password text" and never
//     which field it is;
//   - it hands the field's real text to every accessibility client of the session, through the
//     text interface and in the text-changed events, where a desktop's own password fields give
//     only bullets.
// A text field that declares a string property `accessibleLabel` gets an accessible interface
// named by that label whose text, while the field hides what is typed, is one bullet per
// character; its text-changed events are masked the same way. Other fields are left to Qt.
//
// Call once, after the application object exists and before the first window is shown.
void installPasswordFieldAccessibility();
