// Contracts, the calculator base, the legacy interface and its wrapper,
// stream shards, and calculator creation by registered name.

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_split.h"
#include "framework/calculator.h"
#include "framework/counter_factory.h"
#include "framework/calculator_base.h"
#include "framework/calculator_context.h"
#include "framework/calculator_contract.h"
#include "framework/calculator_registry_util.h"
#include "framework/calculator_state.h"
#include "framework/legacy_calculator_support.h"
#include "framework/tool/test_options.pb.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace plenthar {
namespace {

using ostrevin::CalculatorGraphConfig;
using ::testing::HasSubstr;

// Meant for valid name lists, as the result is unwrapped without a check. Tests hand the same map
// to the context and to CreateCalculator, which keeps their ids in step.
std::shared_ptr<tool::TagMap> MakeTagMap(const std::vector<std::string>& names) {
  return tool::TagMap::Create(names).value();
}

// ---------------------------------------------------------------------------
// Contracts

TEST(CalculatorContractTest, NodeLayoutAndDefaults) {
  // Stream names take the form TAG:index:name, with tag and index optional. The two VIDEO entries
  // share one tag at indexes 0 and 1, whereas "out" has no tag.
  CalculatorGraphConfig::Node node;
  node.add_input_stream("VIDEO:0:frames");
  node.add_input_stream("VIDEO:1:more");
  node.add_output_stream("out");
  node.add_input_side_packet("SIDE:side");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());

  EXPECT_EQ(contract.Inputs().NumEntries("VIDEO"), 2);
  // Initialize only lays out the entries. Their packet types stay unset until a calculator's
  // contract function fills them in.
  EXPECT_FALSE(contract.Inputs().Get("VIDEO", 1).IsInitialized());
  EXPECT_EQ(contract.Outputs().NumEntries(), 1);
  EXPECT_EQ(contract.InputSidePackets().NumEntries("SIDE"), 1);
  EXPECT_EQ(contract.OutputSidePackets().NumEntries(), 0);
  // Without an options message the node's default instance is the options.
  EXPECT_EQ(&contract.Options(), &node.options());
  EXPECT_EQ(&contract.Options(),
            &ostrevin::CalculatorOptions::default_instance());
  EXPECT_EQ(contract.TimestampOffset(), TimestampDiff::Unset());
  EXPECT_EQ(contract.GetInputStreamHandler(), "");
  EXPECT_FALSE(contract.ProcessTimestampBounds());
}

TEST(CalculatorContractTest, TypedOptionsComeFromTheNode) {
  CalculatorGraphConfig::Node node;
  // MutableExtension creates the node's options message, so the address compared below belongs to
  // the node and is no longer the shared default instance.
  node.mutable_options()->MutableExtension(ostrevin::NodeTestOptions::ext)
      ->set_count(4);
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());
  EXPECT_EQ(&contract.Options(), &node.options());
  // The typed accessor finds the extension inside the same options, hence the 4 stored above.
  EXPECT_EQ(contract.Options<ostrevin::NodeTestOptions>().count(), 4);
}

TEST(CalculatorContractTest, BadListsAreAllReportedAndChangeNothing) {
  CalculatorGraphConfig::Node good;
  good.add_input_stream("in");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(good).ok());

  // Two of the three lists are malformed. The valid output list adds no line to the error, which
  // makes three lines in all: one heading and one for each bad list.
  CalculatorGraphConfig::Node bad;
  bad.add_input_stream("Bad");
  bad.add_output_stream("out");
  bad.add_input_side_packet("x:y:z:w");
  // This runs on the contract that already holds the good layout, so the last check can tell
  // whether a failed Initialize overwrote it.
  const absl::Status status = contract.Initialize(bad);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  const std::vector<std::string> lines =
      absl::StrSplit(status.message(), '\n');
  // An assertion rather than an expectation, because the lines are indexed right after it.
  ASSERT_EQ(lines.size(), 3u) << status;
  EXPECT_EQ(lines[0], "Unable to initialize TagMaps for node.");
  EXPECT_THAT(lines[1], HasSubstr("Bad"));
  EXPECT_THAT(lines[2], HasSubstr("x:y:z:w"));
  // The earlier layout stays.
  EXPECT_EQ(contract.Inputs().TagMap()->Names()[0], "in");
}

TEST(CalculatorContractTest, GeneratorAndStatusHandlerHaveOnlySidePackets) {
  ostrevin::PacketGeneratorConfig generator;
  generator.add_input_side_packet("a");
  generator.add_output_side_packet("b");
  CalculatorContract generator_contract;
  ASSERT_TRUE(generator_contract.Initialize(generator).ok());
  // The generator has no stream lists, so both stream collections come out empty while each side
  // packet list keeps its one entry.
  EXPECT_FALSE(generator_contract.HasInputs());
  EXPECT_FALSE(generator_contract.HasOutputs());
  EXPECT_EQ(generator_contract.InputSidePackets().NumEntries(), 1);
  EXPECT_EQ(generator_contract.OutputSidePackets().NumEntries(), 1);

  ostrevin::StatusHandlerConfig handler;
  handler.add_input_side_packet("c");
  CalculatorContract handler_contract;
  ASSERT_TRUE(handler_contract.Initialize(handler).ok());
  EXPECT_TRUE(handler_contract.HasInputSidePackets());
  EXPECT_FALSE(handler_contract.HasOutputSidePackets());
  EXPECT_FALSE(handler_contract.HasInputs());

  // Added to the handler that was accepted a moment ago, so "Bad" alone causes the failure. The
  // heading differs from the one used for nodes.
  handler.add_input_side_packet("Bad");
  const absl::Status status = handler_contract.Initialize(handler);
  EXPECT_EQ(status.code(), absl::StatusCode::kUnknown);
  EXPECT_THAT(std::string(status.message()),
              ::testing::StartsWith("NodeTypeInfo Initialization failed.\n"));
}

TEST(CalculatorContractTest, ServiceRequestsAreKeyedAndRequiredByDefault) {
  static constexpr GraphServiceBase kService("kTestService");
  CalculatorContract contract;
  contract.RequestService(kService);
  ASSERT_EQ(contract.ServiceRequests().count("kTestService"), 1u);
  EXPECT_FALSE(contract.ServiceRequests().at("kTestService").IsOptional());
  // Repeating a request for the same key reaches the existing entry: the count stays at 1, and the
  // optional mark changes what the first request had left as required.
  contract.RequestService(kService).MarkOptional();
  EXPECT_EQ(contract.ServiceRequests().size(), 1u);
  EXPECT_TRUE(contract.ServiceRequests().at("kTestService").IsOptional());
}

TEST(LegacyCalculatorSupportTest, ScopesNestAndRestore) {
  using Scoped = LegacyCalculatorSupport::Scoped<CalculatorContract>;
  CalculatorContract outer_contract;
  CalculatorContract inner_contract;
  EXPECT_EQ(Scoped::current(), nullptr);
  {
    Scoped outer(&outer_contract);
    {
      Scoped inner(&inner_contract);
      EXPECT_EQ(Scoped::current(), &inner_contract);
    }
    // Leaving the inner scope brings back the contract that was current before it, not null. Null
    // returns only once the outermost scope ends.
    EXPECT_EQ(Scoped::current(), &outer_contract);
  }
  EXPECT_EQ(Scoped::current(), nullptr);
}

// ---------------------------------------------------------------------------
// Test calculators

// Records what it saw; declares one int input and output.
class CurrentCalculator : public CalculatorBase {
 public:
  // Index(0) is used on both sides without a count check, so a node verified against this type
  // needs at least one input and one output stream.
  static absl::Status GetContract(CalculatorContract* cc) {
    ++get_contract_calls;
    cc->Inputs().Index(0).Set<int>();
    cc->Outputs().Index(0).Set<int>();
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
  static int get_contract_calls;
};
// Shared by the whole test program. The fixture sets it back to zero before each of its tests, so
// the exact counts expected below do not depend on test order.
int CurrentCalculator::get_contract_calls = 0;

class FailingCalculator : public CalculatorBase {
 public:
  // The message leaves out the calculator's name, so a name seen in a test's error must have been
  // added by VerifyCalculatorWithContract.
  static absl::Status GetContract(CalculatorContract*) {
    return absl::FailedPreconditionError("needs two inputs");
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};

// Gathers what LegacyCalculator is asked to do, in call order. The options are kept as an address,
// letting a test check which object was passed and not merely equal contents.
struct LegacyLog {
  std::vector<std::string> calls;
  const ostrevin::CalculatorOptions* options = nullptr;
};
// A global because FillExpectations is static and has no instance to reach a log through. It is
// null outside CalculatorRegistryTest, so the methods of LegacyCalculator that log may run only
// between that fixture's SetUp and TearDown.
LegacyLog* legacy_log = nullptr;

class LegacyCalculator : public ostrevin::Calculator {
 public:
  static absl::Status FillExpectations(
      const ostrevin::CalculatorOptions& options, PacketTypeSet* inputs,
      PacketTypeSet* outputs, PacketTypeSet* input_side_packets) {
    legacy_log->calls.push_back("FillExpectations");
    legacy_log->options = &options;
    // Every stream is set to accept anything before the side packets are looked at, so a rejected
    // contract has already had its stream types filled in.
    for (CollectionItemId id = inputs->BeginId(); id < inputs->EndId(); ++id) {
      inputs->Get(id).SetAny();
    }
    for (CollectionItemId id = outputs->BeginId(); id < outputs->EndId();
         ++id) {
      outputs->Get(id).SetAny();
    }
    if (input_side_packets->NumEntries() > 0) {
      return absl::InvalidArgumentError("no side packets please");
    }
    return absl::OkStatus();
  }
  absl::Status Open() override {
    legacy_log->calls.push_back("Open");
    return absl::OkStatus();
  }
  absl::Status Process() override {
    legacy_log->calls.push_back("Process");
    return absl::OkStatus();
  }
  absl::Status Close() override {
    legacy_log->calls.push_back("Close");
    return absl::OkStatus();
  }
  // Exposes protected accessors.
  InputStream* OnlyInput() { return Input(); }
  // The lookup runs from the calculator's context to the node's state, which adds the node name
  // and asks the counter factory. Both the context and the factory must be set first.
  Counter* Hits() { return GetCounter("hits"); }
};

// Gives each test a fresh log and the same three registered types. The registrations belong to the
// fixture object, so the names are available throughout a test and released with it.
class CalculatorRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    legacy_log = &log_;
    CurrentCalculator::get_contract_calls = 0;
    // The Unregister objects must be kept: they undo the registrations when destroyed. If the
    // names outlived the test, the next SetUp would register a name already taken, which stops the
    // process.
    registrations_.emplace_back(
        RegisterCalculator<CurrentCalculator>("CurrentCalculator"));
    registrations_.emplace_back(
        RegisterCalculator<FailingCalculator>("FailingCalculator"));
    registrations_.emplace_back(
        ostrevin::RegisterLegacyCalculator<LegacyCalculator>(
            "LegacyCalculator"));
  }
  void TearDown() override { legacy_log = nullptr; }

  LegacyLog log_;
  std::vector<Unregister> registrations_;
};

TEST_F(CalculatorRegistryTest, CurrentCalculatorFillsItsContract) {
  CalculatorGraphConfig::Node node;
  node.add_input_stream("in");
  node.add_output_stream("out");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());

  // The name is known only to the CalculatorBase registry, so the legacy lookup fails and the
  // answer is false.
  EXPECT_FALSE(IsLegacyCalculator("", "CurrentCalculator"));
  ASSERT_TRUE(
      VerifyCalculatorWithContract("", "CurrentCalculator", &contract).ok());
  // One call, made by VerifyCalculatorWithContract. Asking IsLegacyCalculator does not run the
  // contract function.
  EXPECT_EQ(CurrentCalculator::get_contract_calls, 1);
  // The declared type is probed through its effect: the int packet passes and the float packet is
  // refused, which an entry set to accept anything would not do.
  EXPECT_TRUE(contract.Inputs().Index(0).Validate(MakePacket<int>(1)).ok());
  EXPECT_FALSE(
      contract.Inputs().Index(0).Validate(MakePacket<float>(1.0f)).ok());
}

TEST_F(CalculatorRegistryTest, LegacyRegistrationWinsAndGetsDefaultOptions) {
  // Registered in both static-access registries: the legacy one is used.
  Unregister both(RegisterCalculator<CurrentCalculator>("LegacyCalculator"));
  CalculatorGraphConfig::Node node;
  node.add_input_stream("in");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());

  EXPECT_TRUE(IsLegacyCalculator("", "LegacyCalculator"));
  ASSERT_TRUE(
      VerifyCalculatorWithContract("", "LegacyCalculator", &contract).ok());
  // Zero calls here and one FillExpectations in the log show which of the two registrations was
  // used.
  EXPECT_EQ(CurrentCalculator::get_contract_calls, 0);
  EXPECT_THAT(log_.calls, ::testing::ElementsAre("FillExpectations"));
  // The node sets no options, so the address handed to the legacy function is that of the protobuf
  // default instance.
  EXPECT_EQ(log_.options, &ostrevin::CalculatorOptions::default_instance());
  EXPECT_TRUE(contract.Inputs().Index(0).IsAny());
}

TEST_F(CalculatorRegistryTest, VerificationFailures) {
  CalculatorGraphConfig::Node node;
  // A side packet and no streams: this is what makes LegacyCalculator refuse. The other two cases
  // fail whatever the node looks like, so all three can share the contract.
  node.add_input_side_packet("side");
  CalculatorContract contract;
  ASSERT_TRUE(contract.Initialize(node).ok());

  struct Case {
    std::string name;
    absl::StatusCode code;
    std::string message;
  };
  // The unknown name shows the lookup error with the explanation after it. The other two show the
  // calculator's own error with its name in front and its code unchanged.
  const Case cases[] = {
      {"Foo", absl::StatusCode::kNotFound,
       "No registered object with name: Foo; Unable to find Calculator "
       "\"Foo\""},
      {"FailingCalculator", absl::StatusCode::kFailedPrecondition,
       "FailingCalculator: needs two inputs"},
      {"LegacyCalculator", absl::StatusCode::kInvalidArgument,
       "LegacyCalculator: no side packets please"},
  };
  for (const Case& c : cases) {
    const absl::Status status =
        VerifyCalculatorWithContract("", c.name, &contract);
    EXPECT_EQ(status.code(), c.code) << c.name;
    EXPECT_EQ(status.message(), c.message);
  }
  EXPECT_FALSE(IsLegacyCalculator("", "Foo"));
}

TEST_F(CalculatorRegistryTest, NamesResolveInThePackageNamespace) {
  // The leading "::" marks a fully qualified name, so the type lives in some::pkg and its short
  // name is found only from there.
  Unregister scoped(
      RegisterCalculator<FailingCalculator>("::some::pkg::ScopedCalculator"));
  CalculatorContract contract;
  CalculatorGraphConfig::Node node;
  ASSERT_TRUE(contract.Initialize(node).ok());
  // The empty package searches the global namespace, where no ScopedCalculator is registered.
  EXPECT_EQ(
      VerifyCalculatorWithContract("", "ScopedCalculator", &contract).code(),
      absl::StatusCode::kNotFound);
  // From the right package the type is found and its own error comes back. The prefix is the name
  // as the caller wrote it, without the namespace.
  EXPECT_EQ(VerifyCalculatorWithContract("some::pkg", "ScopedCalculator",
                                         &contract)
                .message(),
            "ScopedCalculator: needs two inputs");
}

TEST_F(CalculatorRegistryTest, CreatesCurrentCalculators) {
  CalculatorGraphConfig::Node node;
  node.set_calculator("CurrentCalculator");
  CalculatorState state("node", 0, "CurrentCalculator", node, nullptr);
  auto inputs = MakeTagMap({"in"});
  auto outputs = MakeTagMap({"out"});
  CalculatorContext context(&state, inputs, outputs);
  auto calculator = CreateCalculator(inputs, outputs, "", &state, &context);
  ASSERT_TRUE(calculator.ok()) << calculator.status();
  // The cast succeeds only if the calculator is returned directly; a wrapper around it would give
  // null.
  EXPECT_NE(dynamic_cast<CurrentCalculator*>(calculator->get()), nullptr);
  // Only the legacy path hands stream sets to the state, so the pointer keeps its initial null.
  EXPECT_EQ(state.GetInputStreamSet(), nullptr);

  CalculatorState unknown_state("node", 0, "Foo", node, nullptr);
  // The context still belongs to the first state. That does no harm, because this path returns the
  // registry's result without using the context.
  auto unknown =
      CreateCalculator(inputs, outputs, "", &unknown_state, &context);
  EXPECT_EQ(unknown.status().code(), absl::StatusCode::kNotFound);
  // CreateCalculator passes the registry's status on as it is, so the "Unable to find Calculator"
  // text that verification adds is absent.
  EXPECT_EQ(unknown.status().message(), "No registered object with name: Foo");
}

TEST_F(CalculatorRegistryTest, WrapsLegacyCalculators) {
  CalculatorGraphConfig::Node node;
  node.set_calculator("LegacyCalculator");
  CalculatorState state("legacy", 3, "LegacyCalculator", node, nullptr);
  auto inputs = MakeTagMap({"A:a", "B:b"});
  auto outputs = MakeTagMap({"out"});
  CalculatorContext context(&state, inputs, outputs);
  auto created = CreateCalculator(inputs, outputs, "", &state, &context);
  ASSERT_TRUE(created.ok()) << created.status();
  CalculatorBase* calculator = created->get();

  // The state's legacy sets point at the context's shards, entry by entry.
  ASSERT_NE(state.GetInputStreamSet(), nullptr);
  ASSERT_NE(state.GetOutputStreamSet(), nullptr);
  // Addresses are compared, since equal contents could also come from a copy. Using "B", the
  // second of two inputs, shows that entries are matched one by one.
  EXPECT_EQ(&state.GetInputStreamSet()->Get("B", 0),
            &context.Inputs().Get("B", 0));
  EXPECT_EQ(&state.GetOutputStreamSet()->Index(0),
            &context.Outputs().Index(0));

  EXPECT_TRUE(calculator->Open(&context).ok());
  EXPECT_TRUE(calculator->Process(&context).ok());
  EXPECT_TRUE(calculator->Close(&context).ok());
  // FillExpectations is missing from the log because making a calculator does not verify its
  // contract.
  EXPECT_THAT(log_.calls, ::testing::ElementsAre("Open", "Process", "Close"));

  // After a failed run the legacy calculator is not closed.
  log_.calls.clear();
  // Only the context's status changes. The wrapper reads it on each Close, so the calculator that
  // was closed a moment ago is now skipped and OK is returned.
  context.SetGraphStatus(absl::InternalError("run failed"));
  EXPECT_TRUE(calculator->Close(&context).ok());
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(CalculatorRegistryTest, LegacyCalculatorCountsUnderItsNodeName) {
  CalculatorGraphConfig::Node node;
  CalculatorState state("legacy", 0, "LegacyCalculator", node, nullptr);
  BasicCounterFactory factory;
  // The state only borrows the factory. Without this call GetCounter would stop at its check for a
  // null factory.
  state.SetCounterFactory(&factory);
  auto none = MakeTagMap({});
  CalculatorContext context(&state, none, none);
  LegacyCalculator calculator;
  // Used here without the wrapper, so the test takes over the step CreateCalculator would do. No
  // stream sets are needed, as only the counter is touched.
  calculator.SetContext(&context);
  calculator.Hits()->Increment();
  // The factory's own set holds the counter under "legacy-hits", and asking again returns the same
  // object. That is why the single increment is still visible in the next line.
  EXPECT_EQ(calculator.Hits(), factory.GetCounterSet()->Get("legacy-hits"));
  EXPECT_EQ(calculator.Hits()->Get(), 1);
}

TEST_F(CalculatorRegistryTest, LegacyCalculatorWithoutStreams) {
  CalculatorGraphConfig::Node node;
  CalculatorState state("legacy", 0, "LegacyCalculator", node, nullptr);
  auto none = MakeTagMap({});
  CalculatorContext context(&state, none, none);
  auto created = CreateCalculator(none, none, "", &state, &context);
  ASSERT_TRUE(created.ok());
  // A node without streams still gets its sets: the pointers are non-null and the sets have no
  // entries, which lets legacy code ask for a count without a null check.
  ASSERT_NE(state.GetInputStreamSet(), nullptr);
  EXPECT_EQ(state.GetInputStreamSet()->NumEntries(), 0);
  EXPECT_EQ(state.GetOutputStreamSet()->NumEntries(), 0);
  // No outputs: the source order is Max.
  EXPECT_EQ((*created)->SourceProcessOrder(&context), Timestamp::Max());
}

TEST_F(CalculatorRegistryTest, LegacyInputNeedsExactlyOneStream) {
  CalculatorGraphConfig::Node node;
  CalculatorState state("legacy", 0, "LegacyCalculator", node, nullptr);
  auto inputs = MakeTagMap({"a", "b"});
  auto none = MakeTagMap({});
  CalculatorContext context(&state, inputs, none);
  LegacyCalculator calculator;
  calculator.SetContext(&context);
  // Built by hand because no wrapper exists here. Its entries are not bound to shards, which is
  // enough since the count check, 2 against 1, stops the process first.
  InputStreamSet set(inputs);
  state.SetInputStreamSet(&set);
  EXPECT_DEATH(calculator.OnlyInput(),
               "Use Inputs\\(\\).Index\\(index\\) instead of Input\\(\\) when "
               "Inputs\\(\\).NumEntries\\(\\) != 1.");
  // The death above happened in a child process, so this calculator is still intact and still
  // holds the context from its first SetContext.
  EXPECT_DEATH(calculator.SetContext(&context),
               "SetContext can only be called once.");
}

// ---------------------------------------------------------------------------
// Calculator base and stream shards

class OnlyProcess : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OkStatus();
  }
  // The one instance method overridden here, so Open, Close and SourceProcessOrder show the
  // behaviour of CalculatorBase itself.
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
// Registers while the program loads and without a fixture, unlike the scoped registrations above,
// so the name is present in the other tests too.
REGISTER_CALCULATOR(OnlyProcess);

namespace nested {
class NestedProcess : public CalculatorBase {
 public:
  static absl::Status GetContract(CalculatorContract*) {
    return absl::OkStatus();
  }
  absl::Status Process(CalculatorContext*) override { return absl::OkStatus(); }
};
REGISTER_CALCULATOR(NestedProcess);
}  // namespace nested

TEST(CalculatorBaseTest, RegisteredAtLoadUnderItsClassName) {
  EXPECT_TRUE(CalculatorBaseRegistry::IsRegistered("OnlyProcess"));
  // A class in a nested namespace registers its unqualified name, in both
  // registries.
  EXPECT_TRUE(CalculatorBaseRegistry::IsRegistered("NestedProcess"));
  EXPECT_TRUE(internal::StaticAccessToCalculatorBaseRegistry::IsRegistered(
      "NestedProcess"));
  EXPECT_FALSE(CalculatorBaseRegistry::IsRegistered("nested::NestedProcess"));
  auto made = CalculatorBaseRegistry::CreateByNameInNamespace("", "NestedProcess");
  ASSERT_TRUE(made.ok());
  // Asking for the bare name yields the nested class itself, so leaving out the namespace loses
  // only the qualifier, not the type.
  EXPECT_NE(dynamic_cast<nested::NestedProcess*>(made->get()), nullptr);
  // The names are taken: registering one again stops the process.
  EXPECT_DEATH(RegisterCalculator<OnlyProcess>("NestedProcess"),
               "Function with name NestedProcess already registered\\.");
  CalculatorContract contract;
  CalculatorGraphConfig::Node node;
  ASSERT_TRUE(contract.Initialize(node).ok());
  EXPECT_TRUE(VerifyCalculatorWithContract("", "OnlyProcess", &contract).ok());
}

TEST(CalculatorBaseTest, DefaultsOpenCloseAndSourceOrder) {
  CalculatorGraphConfig::Node node;
  CalculatorState state("n", 0, "OnlyProcess", node, nullptr);
  auto none = MakeTagMap({});
  auto outputs = MakeTagMap({"a", "b"});
  PacketType type;
  type.Set<int>();
  // Declared before the context because the shards keep the address of their spec, so specs and
  // type must outlive them.
  OutputStreamSpec specs[2];
  CalculatorContext context(&state, none, outputs);
  for (int i = 0; i < 2; ++i) {
    specs[i].packet_type = &type;
    context.Outputs().Index(i).SetSpec(&specs[i]);
  }
  context.Outputs().Index(0).SetNextTimestampBound(Timestamp(10));
  context.Outputs().Index(1).SetNextTimestampBound(Timestamp(7));

  OnlyProcess calculator;
  EXPECT_TRUE(calculator.Open(&context).ok());
  EXPECT_TRUE(calculator.Close(&context).ok());
  // The default order is the smallest next bound among the outputs: of 10 and 7 it gives 7.
  EXPECT_EQ(calculator.SourceProcessOrder(&context), Timestamp(7));
}

TEST(StreamShardTest, InputShardQueue) {
  InputStreamShard shard;
  EXPECT_TRUE(shard.Value().IsEmpty());
  EXPECT_FALSE(shard.IsDone());
  // The second argument tells whether the stream ends with this packet. It is false here and true
  // for the empty packet that follows.
  shard.AddPacket(MakePacket<int>(1).At(Timestamp(1)), false);
  shard.AddPacket(Packet().At(Timestamp(2)), true);
  // The packet added first is current, although another is queued behind it. IsDone already
  // answers true, as it reflects what has been added and not what has been consumed.
  EXPECT_EQ(shard.Get<int>(), 1);
  EXPECT_TRUE(shard.IsDone());
  shard.ClearCurrentPacket();
  // An empty packet put in keeps its timestamp.
  EXPECT_TRUE(shard.Value().IsEmpty());
  EXPECT_EQ(shard.Value().Timestamp(), Timestamp(2));
  // The stream was marked done at timestamp 2, so a further packet breaks the shard's rule and
  // stops the process, even with a later timestamp.
  EXPECT_DEATH(shard.AddPacket(MakePacket<int>(3).At(Timestamp(3)), false),
               "is_done_");
}

TEST(StreamShardTest, OutputShardChecksPackets) {
  PacketType type;
  type.Set<int>();
  std::vector<absl::Status> errors;
  OutputStreamSpec spec;
  spec.name = "out";
  spec.packet_type = &type;
  // The shard reports a problem through this callback and carries on, so one shard can collect all
  // the errors in order. Each index checked below matches one faulty call.
  spec.error_callback = [&errors](absl::Status s) { errors.push_back(s); };
  OutputStreamShard shard;
  shard.SetSpec(&spec);
  shard.Reset(Timestamp::PreStream(), false);

  // The one packet that is accepted. It has timestamp 5, so the next one allowed is 6.
  shard.AddPacket(MakePacket<int>(5).At(Timestamp(5)));
  EXPECT_EQ(shard.NextTimestampBound(), Timestamp(6));
  EXPECT_EQ(shard.LastAddedPacketTimestamp(), Timestamp(5));
  shard.AddPacket(Packet());
  shard.AddPacket(MakePacket<int>(1));
  // Timestamp 8 lies beyond the bound of 6, so the string type is the only thing wrong with this
  // packet.
  shard.AddPacket(MakePacket<std::string>("x").At(Timestamp(8)));
  shard.SetNextTimestampBound(Timestamp::Unset());
  // Closing is not an error and adds none. It moves the bound to Done, and the packet at 9 that
  // follows is refused because the stream is closed, not because of its type.
  shard.Close();
  shard.AddPacket(MakePacket<int>(9).At(Timestamp(9)));
  // Changed in the spec after SetSpec, yet the shard sees it because it holds a pointer. From here
  // on setting an offset is refused, which gives the sixth error.
  spec.locked_intro_data = true;
  shard.SetOffset(TimestampDiff(0));

  ASSERT_EQ(errors.size(), 6u);
  EXPECT_EQ(errors[0].message(), "Empty packet sent to stream \"out\".");
  EXPECT_THAT(std::string(errors[1].message()),
              HasSubstr("In stream \"out\", timestamp not specified or set "
                        "to illegal value: "));
  EXPECT_EQ(errors[2].code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(std::string(errors[2].message()),
              ::testing::StartsWith("Packet type mismatch on calculator "
                                    "outputting to stream \"out\": "));
  EXPECT_THAT(std::string(errors[3].message()),
              HasSubstr("timestamp bound set to illegal value"));
  EXPECT_EQ(errors[4].message(), "Packet sent to closed stream \"out\".");
  EXPECT_EQ(errors[5].code(), absl::StatusCode::kFailedPrecondition);
  // The refused packets left no trace: the queue holds only the packet from timestamp 5, and the
  // failed SetOffset did not enable an offset.
  EXPECT_EQ(shard.OutputQueue()->size(), 1u);
  EXPECT_EQ(shard.NextTimestampBound(), Timestamp::Done());
  EXPECT_FALSE(shard.OffsetEnabled());
}

}  // namespace
}  // namespace plenthar
