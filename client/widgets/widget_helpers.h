#pragma once
// Conversions between the settings file's forms and Qt's: Windows colour
// numbers (0x00BBGGRR, negative = a system colour) and font records.
#include <QColor>
#include <QFont>

#include "client/core/client_settings.h"

class QProgressBar;
class QTimer;

namespace korvane {

// A plain colour, or for a negative number -n the platform colour that the
// Windows system colour n stands for (13 highlight, 5 window, ...).
QColor FromWinColor(WinColor color);
// A plain colour number of a QColor.
WinColor ToWinColor(const QColor& color);

// A font of the settings as Qt's: the desktop's font with the stored
// family, size and style where they are given.
QFont ToQFont(const TSetFont& font);
TSetFont FromQFont(const QFont& font);

// Gives the timer a new interval; a running timer whose interval stays
// keeps its countdown (QTimer::setInterval would start it anew).
void SetTimerInterval(QTimer* timer, int milliseconds);

// The colour of the bar's filled part.
void SetProgressBarColor(QProgressBar* bar, WinColor color);

}  // namespace korvane
