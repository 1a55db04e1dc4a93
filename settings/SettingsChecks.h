#pragma once
// The checks on what the user types into the settings' boxes, kept beside the file the
// values go to: what a box's text sets, and what the box shows after. The window only
// passes the text on and shows the outcome.

#include <QString>

#include <cstdint>
#include <optional>

// The read period from the how-often box: a whole number from 1 to 65535 (blanks and a
// sign before it allowed). Nothing when the text is refused: 0 would leave the read
// schedule without a period. The box then goes back to what it held when it was entered,
// and the user is told ksHowOftenRefusedMsg.
std::optional<std::uint16_t> oHowOftenFromBox(const QString& sText);
inline constexpr const char* ksHowOftenRefusedMsg =
    "Invalid value (non integer) value found in ini file for the \"HowOften\"(Crude) edit box. Replacing "
    "with previous value. You can always change it again... if you will enter an integer. Err16a13e";

// What an hour box's text sets, and the text the box must show (sShown == the text: as it
// stands).
struct THourBox {
    std::uint8_t bHour = 0;
    QString sShown;
};

// The first hour: an empty text, and one that is no hour (0 to 255), give 0; a text that
// is no hour is cleared from the box.
THourBox StartHrFromBox(const QString& sText);

// The last hour: an empty text gives 0 and stays empty; one that is no hour gives 23; the
// box shows the hour as a plain number.
THourBox LastHrFromBox(const QString& sText);
