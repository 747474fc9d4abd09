/*
 * Builds the tree's icons once, when the object is made. For each of the five states it loads a
 * normal and a selected picture from the resources and makes two icons, the second with the
 * padlock painted over both pictures. Tuner() then only picks an entry from that table.
 */
#include "client/tree/tree_images.h"

#include <QPainter>
#include <QPixmap>
#include <QString>

// The pictures live in korvane_client, a static library: its resources
// are registered by hand.
static void InitClientResources() { Q_INIT_RESOURCE(tunerdesk); }

namespace korvane {

namespace {

// Indexed by state, each name becomes part of a resource path; state 0, for example, loads
// :/tree/tuner_free.png and :/tree/tuner_free_selected.png.
const char* const kStateNames[TreeImages::kStateCount] = {"free", "booked", "prepared", "running", "unreachable"};

// Draws the overlay at 0,0 on a copy, so the picture passed in is left unchanged.
QPixmap WithOverlay(const QPixmap& picture, const QPixmap& overlay) {
  QPixmap composed = picture;
  QPainter painter(&composed);
  painter.drawPixmap(0, 0, overlay);
  return composed;
}

}  // namespace

TreeImages::TreeImages() {
  // Must run before the first pixmap is loaded from the resources.
  InitClientResources();
  const QPixmap padlock(QStringLiteral(":/tree/blocked_overlay.png"));
  for (int state = 0; state < kStateCount; ++state) {
    const QString base = QStringLiteral(":/tree/tuner_") + kStateNames[state];
    const QPixmap normal(base + QStringLiteral(".png"));
    const QPixmap selected(base + QStringLiteral("_selected.png"));
    tuners_[state][0].addPixmap(normal, QIcon::Normal);
    tuners_[state][0].addPixmap(selected, QIcon::Selected);
    tuners_[state][1].addPixmap(WithOverlay(normal, padlock), QIcon::Normal);
    tuners_[state][1].addPixmap(WithOverlay(selected, padlock), QIcon::Selected);
  }
  const QPixmap root(QStringLiteral(":/tree/family_root.png"));
  root_.addPixmap(root, QIcon::Normal);
  root_.addPixmap(root, QIcon::Selected);
}

const QIcon& TreeImages::Tuner(int state, bool blocked) const {
  // A state out of range, such as 7 or -1, is clamped to 4, the last state.
  if (state < 0 || state >= kStateCount) state = kStateCount - 1;
  return tuners_[state][blocked ? 1 : 0];
}

}  // namespace korvane
