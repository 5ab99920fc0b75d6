#pragma once
// Whether the desktop draws see-through windows: a window whose background is translucent shows what lies
// beneath it only where a compositing manager blends the windows; elsewhere its clear pixels are black.

// True under a compositing manager: on X11 while one owns the screen's _NET_WM_CM_S<n> selection; on other
// platforms (which always composite) and off screen, true.
bool DesktopComposites();
