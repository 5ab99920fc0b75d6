#pragma once
// For start-up measurements: with the environment variable VMR_QUIT_ON_EXPOSE set, the program ends as soon
// as the window is first exposed.
class QWidget;

void QuitOnFirstExposeWhenAsked(QWidget* window);
