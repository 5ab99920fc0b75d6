#pragma once
// For start-up measurements: with the environment variable VMR_QUIT_ON_EXPOSE set, the program ends as soon
// as the window is first exposed, or, when it starts with a document, as soon as that document's view is
// first painted. With VMR_QUIT_STAMP naming a file as well, the program writes there the monotonic clock's
// reading (nanoseconds) at that moment, so that a measurement can leave out the program's way out.
#include <functional>

class QWidget;

void QuitOnFirstExposeWhenAsked(QWidget* window);

// Ends the program, as above, after the first paint of the widget (a document view's drawing area). A widget
// that draws its first picture in stages marks itself while stages are pending (SetStagesPending): the
// program then ends after the paint that shows the last stage, and with VMR_FIRST_ANSWER_STAMP naming a file
// it writes there, as above, the moment of the first paint, the window's first answer, and after a space the
// processor time the program had taken by then (nanoseconds).
void QuitOnFirstPaintWhenAsked(QWidget* widget);
// Marks the widget while the stages of its first picture are pending, and unmarks it.
void SetStagesPending(QWidget* widget, bool pending);

// Runs call once, from the event loop, after the window is first exposed: for work the first sight of the
// window need not wait for. The window must be shown (or about to be).
void AfterFirstExpose(QWidget* window, std::function<void()> call);
