#pragma once
// For start-up measurements: with the environment variable VMR_QUIT_ON_EXPOSE set, the program ends as soon
// as the window is first exposed.
#include <functional>

class QWidget;

void QuitOnFirstExposeWhenAsked(QWidget* window);

// Runs call once, from the event loop, after the window is first exposed: for work the first sight of the
// window need not wait for. The window must be shown (or about to be).
void AfterFirstExpose(QWidget* window, std::function<void()> call);
