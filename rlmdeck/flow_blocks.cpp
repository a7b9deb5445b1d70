// The flow-control blocks of an image (ids 0x20 to 0x28 and 0x2A): their texts in every mode,
// and in playback and conversion the pauses, stops, jumps, loops, calls and selections.
#include <algorithm>
#include <string>

#include "rlmdeck/flow_blocks.h"
#include "rlmdeck/handlers.h"
#include "rlmdeck/report.h"
#include "shared/formats/byte_fields.h"
#include "shared/run/console_text.h"
#include "shared/run/error.h"

namespace rlmdeck {
namespace {

// Samples emitted before the card is stopped, so that everything generated is heard.
int CardFlush(const Deck& d) { return 2 * d.out.sbbuflen; }

// Milliseconds a conversion writes where playback stops the tape.
constexpr int kStopPause = 5000;

bool Playing(const Deck& d) { return d.info == kPlay && d.voc == 0; }
bool Converting(const Deck& d) { return d.info == kPlay && d.voc != 0; }

// The last piece of an extensive entry: it ends in an empty line, which counts one more line.
void LastPiece(Deck& d, const std::string& text) {
  d.line += 1;
  writeout(d, text);
}

// Limit on the silent moves remembered, so that a long loop without sound keeps memory bounded.
constexpr size_t kMaxQuietMoves = size_t{1} << 20;

// How a move names itself in the warnings, and how the error of a tape that never ends says
// that it goes back.
struct MoveKind {
  const char* what;
  const char* back;
};
constexpr MoveKind kJump{"Jump", "jumps back to"};
constexpr MoveKind kLoop{"Loop", "loops back to"};
constexpr MoveKind kCall{"Call", "calls"};
constexpr MoveKind kReturn{"Return", "returns to"};
constexpr MoveKind kSelection{"Selection", "goes back to"};

// The state that decides where the walk goes after a move to block index `target`, with the
// flow state as it is now. Counters that a loop end or a return keeps moving without changing
// what the walk does next are taken at their settled value: every loop count of 0 or below ends
// the loop alike, and every call count from the number of calls on lets a return go on alike.
// Otherwise a cycle through such a block would never meet the same state twice.
WalkState StateAfterMove(const Deck& d, int target) {
  const FlowState& f = d.flow;
  return {target,     f.loop_start, std::max(f.loop_count, 0),
          f.call_pos, f.call_num,   std::min(f.call_cur, f.call_num),
          d.out.amp};
}

// Forgets the moves remembered since the last sample when samples were emitted since, or when
// too many were remembered. Returns true when it forgot them: the walk then goes on from the
// state of the next move alone.
bool ForgetQuietMoves(Deck& d) {
  FlowState& f = d.flow;
  if (f.quiet_mark == d.out.emitted && f.quiet_moves.size() < kMaxQuietMoves) return false;
  f.quiet_moves.clear();
  f.quiet_mark = d.out.emitted;
  return true;
}

// Notes a move of the walk from block index `from` to `target` when it goes back and reaches
// further back than the one noted (FlowState::back_from).
void NoteMoveBack(FlowState& f, int from, int target, const MoveKind& kind) {
  if (target > from) return;
  if (f.back_from >= 0 && (target > f.back_to || (target == f.back_to && from < f.back_from))) return;
  f.back_from = from;
  f.back_to = target;
  f.back_how = kind.back;
}

// Ends the run of a tape whose walk would repeat forever, naming the move back that spans the
// cycle. A VOC or WAV file being written is removed, so an older file stays as it was and
// none is left where none was; playback stops the card.
[[noreturn]] void EndlessTape(Deck& d) {
  const FlowState& f = d.flow;
  if (Converting(d))
    d.out.ofh.Discard();
  else
    StopSB(d.out);
  Error(Format("Block %d %s block %d: the tape would never end!", f.back_from + 1, f.back_how, f.back_to + 1));
}

// Moves the walk to the block `offset` blocks from block index `from`. Not followed, with a
// warning, and the walk goes on with the next block: a target before the first block; with
// `refuse_self` the block `from` itself; a move that would repeat forever without sound (it
// was made before since the last sample, with the same state). A target past the range ends
// the walk. A move back to a state met before, with sound in between and no key the user
// answered, ends the run with an error (EndlessTape).
void MoveWalk(Deck& d, int from, int offset, const MoveKind& kind, bool refuse_self) {
  FlowState& f = d.flow;
  int target = from + offset;
  if (refuse_self && target == from) {
    DeckWarning(d, Format("%s to block %d leads back to itself, continuing with the next block!", kind.what,
                          target + 1));
    return;
  }
  if (target < 0) {
    DeckWarning(d, Format("%s to block %d lies before the first block, continuing with the next block!",
                          kind.what, target + 1));
    return;
  }
  const WalkState state = StateAfterMove(d, target);
  const bool fresh = ForgetQuietMoves(d);
  if (!f.quiet_moves.insert(state).second) {
    DeckWarning(d, Format("%s to block %d would repeat forever without sound, continuing with the next block!",
                          kind.what, target + 1));
    return;
  }
  NoteMoveBack(f, d.curr, target, kind);
  if (fresh) {
    if (ComesAgain(f.endless, state, d.user_waits)) EndlessTape(d);
    // A state just kept starts the stretch that a cycle found later spans.
    if (f.endless.since_kept == 0) f.back_from = -1;
  }
  d.curr = target - 1;
}

// Stops the card after the samples generated so far, waits for a key and starts it again.
void StopCardForKey(Deck& d) {
  PlaySB(d.out, d.out.amp, CardFlush(d));
  StopSB(d.out);
  WaitKey(d);
  InitSB(d.out);
}

// Block 0x20: a pause of silence, or with 0 ms a stop of the tape.
void PauseOrStop(Deck& d) {
  int pause = Get2(d.data);
  d.out.amp = kLow;
  if (pause > 0) {
    if (d.info == kFullInfo) {
      {
        Piece p(d);
        p.Title() << "\n";
        p.Write();
      }
      d.line += 1;
      Piece p(d);
      p << "              Duration: ";
      p.Dec(pause, 5) << " milliseconds\n\n";
      p.Write();
      return;
    }
    if (d.draw) {
      Piece p(d);
      p << "    Pause                 Length: ";
      p.Seconds(pause) << "s\n";
      p.Show();
    }
    if (d.info == kPlay) PauseSB(d.out, d.out.amp, pause);
    return;
  }
  if (d.info == kFullInfo) {
    LastPiece(d, EntryOpening(d) + "20 - Stop the Tape Command\n\n");
  } else if (Playing(d)) {
    ShortLine(d, "    Stop the tape command - Press any key to continue!\n");
    StopCardForKey(d);
  } else {
    ShortLine(d, "    Stop the tape command!\n");
    if (Converting(d)) PauseSB(d.out, d.out.amp, kStopPause);
  }
}

// Block 0x21: a group start; without "/x" the blocks up to the group end are not shown.
void GroupStart(Deck& d) {
  std::string name = ImageText(d.data + 1, d.data[0]);
  if (d.info == kFullInfo)
    LastPiece(d, EntryTitle(d) + ": " + name + "\n\n");
  else
    ShortLine(d, "    Group: " + name + "\n");
  if (!d.expand) d.draw = 0;
}

// Block 0x22: a group end; shows the blocks after it again.
void GroupEnd(Deck& d) {
  if (d.info == kFullInfo)
    LastPiece(d, EntryTitle(d) + "\n\n");
  else
    ShortLine(d, "    Group End\n");
  d.draw = 1;
}

// Block 0x23: a relative jump.
void JumpRelative(Deck& d) {
  FlowState& f = d.flow;
  f.jump = static_cast<int16_t>(Get2(d.data));
  std::string text = Format("Jump Relative: %d (To Block %d)", f.jump, BlockNumber(d) + f.jump);
  if (d.info == kFullInfo) {
    LastPiece(d, EntryOpening(d) + "23 - " + text + "\n\n");
    return;
  }
  ShortLine(d, "    " + text + "\n");
  if (d.info == kPlay) MoveWalk(d, d.curr, f.jump, kJump, true);
}

// Block 0x24: the start of a loop; its count is read in every mode.
void LoopStart(Deck& d) {
  FlowState& f = d.flow;
  f.loop_start = d.curr;
  f.loop_count = Get2(d.data);
  if (d.info == kFullInfo)
    LastPiece(d, EntryTitle(d) + Format(", Counter: %d\n\n", f.loop_count - 1));
  else
    ShortLine(d, Format("    Loop Start, Counter: %d\n", f.loop_count));
}

// Block 0x25: the end of a loop; in playback and conversion it goes back while passes are left.
void LoopEnd(Deck& d) {
  FlowState& f = d.flow;
  if (d.info == kFullInfo) {
    LastPiece(d, EntryTitle(d) + "\n\n");
    return;
  }
  if (d.info == kOneLine) {
    ShortLine(d, "    Loop End\n");
    return;
  }
  f.loop_count -= 1;
  if (f.loop_count > 0) {
    ShortLine(d, Format("    Loop End, Still To Go %d Time(s)!\n", f.loop_count));
    MoveWalk(d, f.loop_start, 1, kLoop, false);
  } else {
    ShortLine(d, "    Loop End, Finished\n");
  }
}

// Offset number `i` of the call-sequence block at index `pos`.
int CallOffset(const Deck& d, int pos, int i) {
  const uint8_t* body = d.image + d.block[static_cast<size_t>(pos)] + 1;
  return static_cast<int16_t>(Get2(body + 2 + 2 * i));
}

// Block 0x26: a call sequence; playback and conversion go to its first call.
void CallSequence(Deck& d) {
  FlowState& f = d.flow;
  f.call_pos = d.curr;
  f.call_num = Get2(d.data);
  f.call_cur = 0;
  if (d.info == kFullInfo) {
    LastPiece(d, EntryTitle(d) + Format(", Number of Calls : %d\n\n", f.call_num));
    return;
  }
  if (d.info == kOneLine || f.call_num == 0) {
    // A sequence without calls is stepped over.
    ShortLine(d, Format("    Call Sequence, Number of Calls : %d\n", f.call_num));
    return;
  }
  f.jump = static_cast<int16_t>(CallOffset(d, f.call_pos, 0));
  ShortLine(d, Format("    Call Sequence, Number of Calls : %d, First: %d (To Block %d)\n", f.call_num, f.jump,
                      BlockNumber(d) + f.jump));
  MoveWalk(d, d.curr, f.jump, kCall, true);
}

// Block 0x27: the return from a call; playback and conversion go to the next call, or after the
// call sequence once its last call has finished.
void ReturnFromCall(Deck& d) {
  FlowState& f = d.flow;
  f.call_cur += 1;
  if (d.info == kFullInfo) {
    LastPiece(d, EntryTitle(d) + "\n\n");
    return;
  }
  if (d.info == kOneLine || f.call_num == 0 || f.call_cur > f.call_num) {
    // No call sequence is being played: the walk goes on with the next block.
    ShortLine(d, "    Return from Call\n");
    return;
  }
  if (f.call_cur == f.call_num) {
    ShortLine(d, "    Return from Call, Last Call Finished\n");
    MoveWalk(d, f.call_pos, 1, kReturn, false);
    return;
  }
  f.jump = static_cast<int16_t>(CallOffset(d, f.call_pos, f.call_cur));
  ShortLine(d, Format("    Return from Call, Calls Left: %d, Next: %d (To Block %d)\n", f.call_num - f.call_cur,
                      f.jump, f.call_pos + 1 + f.jump));
  MoveWalk(d, f.call_pos, f.jump, kCall, true);
}

// One selection of a select block.
struct Selection {
  int offset = 0;
  std::string text;
};

// The selections of the select block in `d`, as far as they lie inside its body.
std::vector<Selection> ReadSelections(const Deck& d) {
  std::vector<Selection> sel;
  if (d.body_len < 3) return sel;
  int count = d.data[2];
  uint64_t pos = 3;
  for (int i = 0; i < count && pos + 3 <= d.body_len; ++i) {
    Selection s;
    s.offset = static_cast<int16_t>(Get2(d.data + pos));
    uint64_t len = d.data[pos + 2];
    pos += 3;
    if (pos + len > d.body_len) len = d.body_len - pos;
    s.text = ImageText(d.data + pos, static_cast<size_t>(len));
    pos += len;
    sel.push_back(std::move(s));
  }
  return sel;
}

// Block 0x28: a select block; playback and conversion wait for the number of a selection.
void SelectBlock(Deck& d) {
  FlowState& f = d.flow;
  std::vector<Selection> sel = ReadSelections(d);
  f.num_sel = static_cast<int>(sel.size());
  if (d.info == kFullInfo) {
    writeout(d, EntryTitle(d) + "\n");
    for (int i = 0; i < f.num_sel; ++i)
      writeout(d, Format("%5d - Jump: %3d (To Block %4d) : ", i + 1, sel[i].offset, BlockNumber(d) + sel[i].offset) +
                      sel[i].text + "\n");
    writeout(d, "\n");
    return;
  }
  if (d.info == kOneLine) {
    ShortLine(d, ShortForm("    Select block") + "\n");
    return;
  }
  Emit(d, "    Select :\n");
  for (int i = 0; i < f.num_sel; ++i) {
    f.jumparray[i] = sel[i].offset;
    Emit(d, Format("%5d : ", i + 1) + sel[i].text + "\n");
  }
  Emit(d, ">> Press the number!\n");
  if (Playing(d)) {
    PlaySB(d.out, d.out.amp, CardFlush(d));
    StopSB(d.out);
  } else {
    PauseSB(d.out, d.out.amp, kStopPause);
    d.out.amp = kLow;
  }
  int key = WaitKey(d);
  if (Playing(d)) InitSB(d.out);
  uint8_t choice = static_cast<uint8_t>(key - '0');
  if (choice >= 1 && choice <= f.num_sel)
    MoveWalk(d, d.curr, f.jumparray[choice - 1], kSelection, false);
  else
    Emit(d, "Illegal Selection... Continuing...\n");
}

// Block 0x2A: stops the tape unless the run is in 128k mode.
void StopIn48k(Deck& d) {
  if (d.info == kFullInfo) {
    LastPiece(d, EntryTitle(d) + "\n\n");
  } else if (d.info == kOneLine) {
    ShortLine(d, "    Stop the tape if in 48k mode!\n");
  } else if (d.mode128) {
    ShortLine(d, "    Stop the tape only in 48k mode!\n");
  } else if (Converting(d)) {
    ShortLine(d, "    Stop the tape in 48k mode!\n");
    PauseSB(d.out, d.out.amp, kStopPause);
    d.out.amp = kLow;
  } else {
    ShortLine(d, "    Stop the tape in 48k mode - Press any key to continue!\n");
    StopCardForKey(d);
  }
}

}  // namespace

void FlowBlock(Deck& d) {
  switch (d.id) {
    case 0x20: PauseOrStop(d); break;
    case 0x21: GroupStart(d); break;
    case 0x22: GroupEnd(d); break;
    case 0x23: JumpRelative(d); break;
    case 0x24: LoopStart(d); break;
    case 0x25: LoopEnd(d); break;
    case 0x26: CallSequence(d); break;
    case 0x27: ReturnFromCall(d); break;
    case 0x28: SelectBlock(d); break;
    case 0x2A: StopIn48k(d); break;
    default: UnknownBlock(d); break;
  }
}

}  // namespace rlmdeck
