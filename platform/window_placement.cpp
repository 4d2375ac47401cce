/*
 * A window is off the screen when both edges on one axis fall inside one side's margin band, for
 * example left 0 and right 3.
 */
#include "platform/window_placement.h"

bool WindowIsOffScreen(const WindowEdges& w, int width, int height) {
    const int m = kOffScreenMargin;
    return (w.left < m && w.right < m) || (w.left >= width - m && w.right >= width - m) ||
           (w.top < m && w.bottom < m) || (w.top >= height - m && w.bottom >= height - m);
}
