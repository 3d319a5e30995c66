// Which line the link takes for the answer to its command: the answer
// itself, or a late reply to an earlier command, which it drops and waits
// on.  A reply taken for the wrong command writes or reads the wrong
// channel.
#include <gtest/gtest.h>

#include <string>

#include "scanner/link.h"

namespace {

using scanner::Fit;

TEST(LinkReplies, EachLineIsTheAnswerOrALateReply) {
  struct Case {
    const char* command;
    const char* line;
    Fit fit;
  } cases[] = {
      // The command's own reply, and the same without its comma (no reply of
      // the protocol: taken, and then found to be garbage).
      {"MDL", "MDL,BC125AT", Fit::answer},
      {"MDL", "MDL", Fit::answer},
      {"PRG", "PRG,OK", Fit::answer},
      {"PRG", "PRGOK", Fit::answer},
      {"EPG", "EPG,OK", Fit::answer},
      {"DCH,7", "DCH,OK", Fit::answer},
      // A read names its channel: channel 10's reply is none to channel 1.
      {"CIN,1", "CIN,1,Fire,01544300,AUTO,0,2,0,0", Fit::answer},
      {"CIN,1", "CIN,10,Fire,01544300,AUTO,0,2,0,0", Fit::stale},
      {"CIN,10", "CIN,1,Fire,01544300,AUTO,0,2,0,0", Fit::stale},
      {"CIN,1", "CIN,NG", Fit::answer},
      {"CIN,1", "CIN", Fit::answer},
      // A write is answered by OK alone; a read's reply is a late one.
      {"CIN,1,Fire,01544300,AUTO,0,2,0,0", "CIN,OK", Fit::answer},
      {"CIN,1,Fire,01544300,AUTO,0,2,0,0", "CIN,1,Fire,01544300,AUTO,0,2,0,0", Fit::stale},
      {"CIN,1,Fire,01544300,AUTO,0,2,0,0", "CIN,NG", Fit::answer},
      // Another command's reply.
      {"PRG", "MDL,BC125AT", Fit::stale},
      {"CIN,5", "DCH,OK", Fit::stale},
      {"DCH,5", "CIN,OK", Fit::stale},
      {"EPG", "PRG,OK", Fit::stale},
      {"MDL", "VER,Version 1.06.06", Fit::stale},
      // A bare ERR or NG answers any command but MDL, the first of a session,
      // where it is the answer to what was in the scanner's input before.
      {"MDL", "ERR", Fit::stale},
      {"MDL", "NG", Fit::stale},
      {"PRG", "ERR", Fit::answer},
      {"PRG", "NG", Fit::answer},
      {"CIN,3", "ERR", Fit::answer},
      {"DCH,3", "NG", Fit::answer},
      // Nothing, or no reply of the protocol at all.
      {"PRG", "", Fit::stale},
      {"PRG", "HELLO", Fit::answer},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scanner::fit(c.command, c.line), c.fit) << c.command << " answered by \"" << c.line << "\"";
}

}  // namespace
