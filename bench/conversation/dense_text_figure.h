#pragma once

// Messages dense with markup or emoji (emoji, emoji joined by zero-width joiners, inline
// code, nested emphasis markers, code fences, a mixture): each in its bubble at 64K
// characters (open to the first painted frame, worst frame scrolling through it) and in
// "Show more" at 200K and 400K (open to the first painted frame, the longest event-loop
// turn while the rest is laid out, the longest resize, the worst scroll step).
void printDenseTextFigures();
