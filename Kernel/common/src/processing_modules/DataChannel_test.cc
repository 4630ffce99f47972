/*
 * Checks the carrier queue from outside, with carriers that hold a single number as their tag, so
 * that order, loss and sharing can be read from lists of tags. The tests push with in(), look
 * inside with operator[] and take out with out(). They cover channels without room, a full and an
 * emptied queue, resizing, shared against copied entries, both stored forms and the refusal of
 * impossible stored sizes.
 */
#include "Kernel/common/src/processing_modules/DataChannel.h"

#include <string>
#include <vector>

#include "Kernel/common/src/Basic/ValueObj.h"
#include "Kernel/common/src/Stream/testing/Objects.h"
#include "gtest/gtest.h"

namespace {

using kernel_testing::errorText;
using kernel_testing::text;

class DataChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { epi_init(); }

  // A ready carrier holding its tag under epi_USER1.
  static epi_CommonDCR tagged(int32 tagA) {
    epi_CommonDCR carrier;
    carrier.set(epi_USER1, ebs_IntObj(tagA));
    carrier.ready(true);
    return carrier;
  }
  // Reads the number back; a carrier whose entry is of another class makes the cast throw and the
  // test fail.
  static int32 tag(const epi_CommonDCR& carrierA) {
    return dynamic_cast<const ebs_IntObj&>(carrierA.object(epi_USER1)).valueE;
  }
  // The tags of the buffered carriers, oldest first.
  static std::vector<int32> tags(const epi_DataChannel& channelA) {
    // Goes through operator[], which leaves the queue as it is, so a test can look at the tags and
    // still take the carriers out afterwards.
    std::vector<int32> out;
    for (int32 i = 0; i < channelA.bufferSize(); ++i) {
      out.push_back(tag(channelA[i]));
    }
    return out;
  }
};

TEST_F(DataChannelTest, ChannelsWithoutRoomBufferNothing) {
  // Covers a channel that never had slots and one asked for a maximum of 0. Both report full and
  // empty at once, so in() drops the carrier and out() has nothing ready.
  for (bool sized : {false, true}) {
    epi_DataChannel channel;
    if (sized) channel.maxBufferSize(0);
    channel.in(tagged(1));
    EXPECT_EQ(channel.bufferSize(), 0);
    EXPECT_TRUE(channel.bufferFull());
    EXPECT_TRUE(channel.bufferEmpty());
    EXPECT_FALSE(channel.out().ready());
  }
  EXPECT_EQ(epi_DataChannel().dataFlowType(), epi_DATA_CONTAINER);
}

TEST_F(DataChannelTest, CarriersComeOutOldestFirstWhileThereIsRoom) {
  epi_DataChannel channel(2);
  // The third carrier meets a full queue and is dropped without an error; the two older ones stay.
  for (int32 t : {1, 2, 3}) channel.in(tagged(t));
  EXPECT_EQ(tags(channel), (std::vector<int32>{1, 2}));
  EXPECT_TRUE(static_cast<bool>(channel));

  epi_CommonDCR first = channel.out();
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(tag(first), 1);
  epi_CommonDCR second = channel.out();
  EXPECT_TRUE(second.ready());
  EXPECT_EQ(tag(second), 2);
  const epi_CommonDCR empty = channel.out();
  EXPECT_FALSE(empty.ready());
  // The carrier handed out from the empty queue still shows tag 2, left from the call before. A
  // consumer must therefore go by ready() and not by the entries.
  EXPECT_EQ(tag(empty), 2);
  EXPECT_FALSE(static_cast<bool>(channel));

  // With nothing buffered even index 0 is refused, and the upper bound in the message becomes 0 -
  // 1 = -1.
  EXPECT_EQ(errorText([&] { channel[channel.bufferSize()]; }),
            "ert_RangeError epi_CommonDCR epi_DataChannel::operator[]( int32 "
            "indexA ) const: indexA = '0' is out of range [0,-1]");
}

TEST_F(DataChannelTest, ResizingClearingAndReusedSlots) {
  epi_DataChannel channel(3);
  channel.in(tagged(1));
  // Setting the maximum it already has keeps the buffered carrier, while the change to 4 below
  // empties the queue.
  channel.maxBufferSize(3);
  EXPECT_EQ(channel.bufferSize(), 1);
  channel.maxBufferSize(4);
  EXPECT_EQ(channel.bufferSize(), 0);
  EXPECT_EQ(channel.maxBufferSize(), 4);
  EXPECT_EQ(errorText([&] { channel.maxBufferSize(-1); }),
            "ert_Error void epi_DataChannel::maxBufferSize( int32 sizeA ): "
            "sizeA = -1 < 0");
  // The negative size was refused before anything changed.
  EXPECT_EQ(channel.maxBufferSize(), 4);

  // A slot left behind by clear() holds nothing of its old carrier when it
  // is filled again.
  epi_CommonDCR extra = tagged(5);
  extra.set(epi_USER2, ebs_IntObj(6));
  channel.in(extra);
  channel.clear();
  EXPECT_EQ(channel.bufferSize(), 0);
  EXPECT_FALSE(channel.out().ready());
  for (int32 t : {7, 8, 9, 10}) channel.in(tagged(t));
  for (int32 i = 0; i < 4; ++i) {
    EXPECT_FALSE(channel[i].contains(epi_USER2)) << i;
  }
}

TEST_F(DataChannelTest, SuppressCopySharesTheCallersEntries) {
  epi_DataChannel copying(2);
  epi_CommonDCR caller = tagged(1);
  copying.in(caller);
  // Replaces the entry in the caller's carrier only; the buffered one was copied and keeps its 1.
  caller.set(epi_USER1, ebs_IntObj(2));
  EXPECT_EQ(tag(copying[0]), 1);
  // A copying channel leaves its input carrier filled after in(), in contrast to the sharing one
  // below.
  EXPECT_TRUE(copying.dcrE.contains(epi_USER1));

  epi_DataChannel sharing(2);
  sharing.suppressCopyE = true;
  sharing.in(caller);
  // The sharing channel has passed its input on to the slot and holds no entries itself.
  EXPECT_EQ(sharing.dcrE.entries().size(), 0);
  caller.set(epi_USER1, ebs_IntObj(3));
  EXPECT_EQ(tag(sharing[0]), 3);
}

TEST_F(DataChannelTest, StoredFormsKeepMaximumFlagAndCarriers) {
  epi_DataChannel channel(3);
  channel.in(tagged(4));
  channel.in(tagged(5));
  // Set only after both carriers went in, so they were copied; the flag matters here just for the
  // stored form.
  channel.suppressCopyE = true;
  const std::string written = text(channel);
  EXPECT_NE(written.find("max buffer size = 3\nbuffer size =     2\nsuppress "
                         "copy =   "),
            std::string::npos);
  for (esm_IOType kind : {esm_IO_ASCII, esm_IO_BINARY}) {
    const epi_DataChannel back =
        kernel_testing::readText<epi_DataChannel>(text(channel, kind), kind);
    EXPECT_EQ(back.maxBufferSize(), 3);
    EXPECT_TRUE(back.suppressCopyE);
    EXPECT_EQ(tags(back), (std::vector<int32>{4, 5}));
  }

  // Copies take the carriers through in() but keep their own flag.
  const epi_DataChannel copy(channel);
  EXPECT_EQ(tags(copy), (std::vector<int32>{4, 5}));
  EXPECT_FALSE(copy.suppressCopyE);
  epi_DataChannel target;
  // The cast selects the assignment from a general object, which checks the class at run time and
  // refuses the number.
  EXPECT_EQ(errorText([&] { target = static_cast<const ebs_Object&>(
                                ebs_IntObj(1)); }),
            "ert_Error ebs_Object& epi_DataChannel::operator=( const "
            "ebs_Object& objectA ) : cannot convert class 'ebs_IntObj&' into "
            "'epi_DataChannel&'");
}

TEST_F(DataChannelTest, ReadingRefusesImpossibleSizes) {
  epi_DataChannel stored(2);
  stored.in(tagged(1));
  const std::string good = text(stored);
  // Takes the module header from a real stored channel, so each case replaces only the sizes
  // behind it.
  const std::string prefix = good.substr(0, good.find("max buffer size"));
  struct Case {
    std::string sizes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"max buffer size = -1\nbuffer size = 0\n", "max buffer size -1 is "
                                                  "outside [0,65536]"},
      {"max buffer size = 2000000000\nbuffer size = 0\n",
       "max buffer size 2000000000 is outside [0,65536]"},
      {"max buffer size = 2\nbuffer size = 3\n",
       "buffer size 3 is outside [0,2]"},
      {"max buffer size = 2\nbuffer size = -1\n",
       "buffer size -1 is outside [0,2]"},
  };
  for (const Case& c : cases) {
    epi_DataChannel channel(1);
    channel.in(tagged(9));
    // The flag has to follow the sizes, because readData() reads all three values before it checks
    // the first two.
    kernel_testing::ByteInStream in(prefix + c.sizes + "suppress copy = true\n");
    const std::string error = errorText([&] { channel.read(in); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The carrier buffered beforehand must survive each refusal, as the queue is touched only
    // after the checks.
    EXPECT_EQ(tags(channel), (std::vector<int32>{9})) << c.message;
  }
}

}  // namespace
