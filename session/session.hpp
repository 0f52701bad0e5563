#pragma once

// The session: what the window (host/) and the page (web/) do alike, written
// once below both. It sits above the emulated PC (platform/) and knows
// nothing of SDL, the browser, files or the wall clock: a host reads its own
// clock and hands the times in, and does its own drawing, input and waiting.
//
//   player.hpp        the player: one course on one PC for any host, which
//                     hands it commands (pause, step, seek, move, pace,
//                     marks) and hears what happened as a PlayerListener
//   course.hpp        the show's course: which program plays, next, previous,
//                     restart on a fresh mode set, abandon, the end and its
//                     status (play(), MoveProgram, Abandon)
//   replay.hpp        seeking by replay: any refresh of the program playing,
//                     reached by playing it again unseen from its start with
//                     the keys the viewer gave (SeekTo, Replay)
//   selection.hpp     what the page picks to play: the show from a program on,
//                     or one program, and its next and previous buttons
//   pacing.hpp        emulated time against the wall clock: the 250 ms late
//                     limit, pauses, the display's blank cadence
//   frame_choice.hpp  presenting on the display's blank: which emulated
//                     refresh each display refresh shows
//   shown_frame.hpp   the frame on show and "same frame, no redraw"
//   course_length.hpp how long a course runs left alone, measured once for the
//                     window's overlay, the inspector and --inspect
//   colour.hpp        the DAC's colours as the hosts draw them (with
//                     platform/dac.hpp, the one 6-to-8-bit conversion)
//   layout.hpp        the 4:3 picture's place and scaling factors, the
//                     inspector's place, the window's size for it
//   keys.hpp          the PC keyboard: --keys names, set-1 make codes, and the
//                     real keys (USB usages as SDL has them, the browser's
//                     KeyboardEvent.code) that play them
//
// A host makes a Player for the course it plays and is its PlayerHost: at
// each refresh it paces with a Pacer, shows the frame and hands the player
// the viewer's commands; the player makes the moves and seeks, through
// play() (the one place that catches what unwinds a program).

#include "session/colour.hpp"
#include "session/course.hpp"
#include "session/course_length.hpp"
#include "session/frame_choice.hpp"
#include "session/keys.hpp"
#include "session/layout.hpp"
#include "session/pacing.hpp"
#include "session/player.hpp"
#include "session/replay.hpp"
#include "session/selection.hpp"
#include "session/shown_frame.hpp"
