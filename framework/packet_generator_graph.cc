/*
 * Resolves dependencies between generators by repeated scanning instead of a precomputed order.
 * Initialisation and each run build a fresh scheduler, which scans for generators whose inputs are
 * in the packet map and hands them to the executor; a finished generator adds its outputs to that
 * same map and scans again. The map and the bookkeeping are shared between tasks under one mutex.
 * Errors are collected and stop further work, and the final wait turns them into one status. What
 * could not run at initialisation becomes the candidate list of later runs.
 */
#include "framework/packet_generator_graph.h"

#include <deque>
#include <functional>
#include <utility>

#include "absl/base/thread_annotations.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"
#include "framework/delegating_executor.h"
#include "framework/packet_generator.h"
#include "framework/packet_set.h"
#include "framework/packet_type.h"
#include "framework/thread_pool_executor.h"
#include "framework/tool/status_util.h"
#include "util/task/ret_check.h"
#include "util/task/status_builder.h"
#include "util/task/status_macros.h"

namespace plenthar {
namespace {

// Number of worker threads of the pool made by InitializeGraph.
constexpr int kInitializeGraphThreads = 5;

absl::Status SidePacketDefinedTwice(const std::string& name) {
  return absl::AlreadyExistsError(
      absl::StrCat("Side packet \"", name, "\" was defined twice."));
}

// One execution of the candidate generators over one side-packet map.
class GeneratorScheduler {
 public:
  // `non_base_generators` are the candidates when not `initial`; in the
  // initial mode every generator is one.
  GeneratorScheduler(const ValidatedGraphConfig* validated_graph,
                     Executor* executor,
                     const std::vector<int>& non_base_generators,
                     bool initial);

  // Hands every candidate whose inputs are all in the map to the executor.
  void ScheduleAllRunnableGenerators(
      std::map<std::string, Packet>* output_side_packets)
      ABSL_LOCKS_EXCLUDED(mutex_);

  // Waits until no generator task is left, then lists the candidates that
  // never ran, or returns the collected errors.
  absl::Status WaitUntilIdleAndFinish(std::vector<int>* non_scheduled_generators)
      ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  void GenerateAndScheduleNext(
      int generator_index, std::map<std::string, Packet>* output_side_packets,
      std::shared_ptr<PacketSet> input_side_packet_set)
      ABSL_LOCKS_EXCLUDED(mutex_);

  void AddApplicationThreadTask(std::function<void()> task)
      ABSL_LOCKS_EXCLUDED(app_thread_mutex_);
  void RunApplicationThreadTasks() ABSL_LOCKS_EXCLUDED(app_thread_mutex_);

  const ValidatedGraphConfig* const validated_graph_;
  Executor* executor_;

  // Guards the fields annotated with it and also the caller's output map, which carries no
  // annotation but is read and written by concurrent tasks.
  absl::Mutex mutex_;
  // Tasks handed to the executor and not yet finished; it goes up before Schedule() and down as
  // the last act of a task.
  int num_tasks_ ABSL_GUARDED_BY(mutex_) = 0;
  absl::CondVar idle_condvar_;
  std::vector<absl::Status> non_scheduled_errors_ ABSL_GUARDED_BY(mutex_);
  // One flag per generator index: true once it was handed out, or from the start if it is no
  // candidate. No flag goes back to false after construction, so a generator runs at most once per
  // scheduler.
  std::vector<bool> scheduled_generators_ ABSL_GUARDED_BY(mutex_);

  absl::Mutex app_thread_mutex_;
  std::deque<std::function<void()>> app_thread_tasks_
      ABSL_GUARDED_BY(app_thread_mutex_);
  std::unique_ptr<internal::DelegatingExecutor> delegating_executor_;
};

GeneratorScheduler::GeneratorScheduler(
    const ValidatedGraphConfig* validated_graph, Executor* executor,
    const std::vector<int>& non_base_generators, bool initial)
    : validated_graph_(validated_graph), executor_(executor) {
  absl::MutexLock lock(&mutex_);
  // In the initial mode all flags start false. Otherwise all start true and the non-base indexes
  // are reopened: three generators with the non-base list {2} give true, true, false.
  scheduled_generators_.assign(validated_graph_->Config().packet_generator_size(),
                               !initial);
  if (!initial) {
    for (int index : non_base_generators) scheduled_generators_[index] = false;
  }
  if (executor_ == nullptr) {
    // Tasks are only queued here and run later in the wait, so a chain of generators is worked off
    // in a loop and does not nest one generator's call inside another's.
    delegating_executor_ = std::make_unique<internal::DelegatingExecutor>(
        [this](std::function<void()> task) {
          AddApplicationThreadTask(std::move(task));
        });
    executor_ = delegating_executor_.get();
  }
}

void GeneratorScheduler::ScheduleAllRunnableGenerators(
    std::map<std::string, Packet>* output_side_packets) {
  absl::MutexLock lock(&mutex_);
  const std::vector<NodeTypeInfo>& infos = validated_graph_->GeneratorInfos();
  const std::vector<EdgeInfo>& side_packet_edges =
      validated_graph_->InputSidePacketInfos();
  for (int index = 0; index < static_cast<int>(infos.size()); ++index) {
    if (scheduled_generators_[index]) continue;
    const NodeTypeInfo& info = infos[index];
    const PacketTypeSet& input_types = info.Contract().InputSidePackets();
    auto input_side_packet_set =
        std::make_shared<PacketSet>(input_types.TagMap());
    bool is_runnable = true;
    std::vector<absl::Status> statuses;
    for (CollectionItemId id = input_types.BeginId(); id < input_types.EndId();
         ++id) {
      // Each generator's inputs form a consecutive stretch of one common edge list: with base
      // index 4, the input with id 1 is edge 5.
      const std::string& name =
          side_packet_edges[info.InputSidePacketBaseIndex() + id.value()].name;
      auto it = output_side_packets->find(name);
      if (it == output_side_packets->end()) {
        // The other inputs are still looked at, so a wrongly typed packet is reported even while
        // another input is missing.
        is_runnable = false;
        continue;
      }
      input_side_packet_set->Get(id) = it->second;
      absl::Status status = input_types.Get(id).Validate(it->second);
      if (!status.ok()) {
        statuses.push_back(tool::AddStatusPrefix(
            absl::StrCat("Input side packet \"", name,
                         "\" for PacketGenerator \"",
                         validated_graph_->Config()
                             .packet_generator(index)
                             .packet_generator(),
                         "\" is not of the correct type: "),
            status));
      }
    }
    // The flag stays false here, but the recorded error makes the wait return before it lists
    // leftovers, so this generator is not mistaken for one still waiting for inputs.
    if (!statuses.empty()) {
      non_scheduled_errors_.push_back(tool::CombinedStatus(
          absl::StrCat(validated_graph_->Config()
                           .packet_generator(index)
                           .packet_generator(),
                       " had invalid configuration."),
          statuses));
      continue;
    }
    if (!is_runnable) continue;
    // Claimed and counted before the lock is released, so that a concurrent scan cannot hand out
    // the same generator and the count cannot reach zero with this task pending.
    scheduled_generators_[index] = true;
    VLOG(1) << "Scheduling generator " << index;
    ++num_tasks_;
    // An executor may run the task inside Schedule(), and the task locks mutex_, which is not
    // reentrant; holding it here would then deadlock. Inputs that arrive meanwhile for an index
    // already passed are not lost, because the task that adds them scans from the start
    // afterwards.
    mutex_.Unlock();
    executor_->Schedule([this, index, output_side_packets,
                         input_side_packet_set]() {
      GenerateAndScheduleNext(index, output_side_packets,
                              input_side_packet_set);
    });
    mutex_.Lock();
  }
}

// Runs one generator, publishes its outputs and starts what they make runnable. Sharing ownership
// of the input set keeps it alive until the task has run.
void GeneratorScheduler::GenerateAndScheduleNext(
    int generator_index, std::map<std::string, Packet>* output_side_packets,
    std::shared_ptr<PacketSet> input_side_packet_set) {
  bool skip;
  {
    absl::MutexLock lock(&mutex_);
    // After a failure, tasks already handed out drop their work but still reach the countdown
    // below, without which the wait would not end.
    skip = !non_scheduled_errors_.empty();
  }
  if (!skip) {
    const NodeTypeInfo& info =
        validated_graph_->GeneratorInfos()[generator_index];
    const ostrevin::PacketGeneratorConfig& config =
        validated_graph_->Config().packet_generator(generator_index);
    const std::string& type_name = config.packet_generator();
    PacketSet output_side_packet_set(info.Contract().OutputSidePackets().TagMap());
    VLOG(1) << "Running generator " << generator_index;

    absl::Status status;
    util::StatusOr<std::unique_ptr<internal::StaticAccessToGenerator>>
        generator = PacketGeneratorRegistry::CreateByNameInNamespace(
            validated_graph_->Package(), type_name);
    if (!generator.ok()) {
      status = util::StatusBuilder(generator.status())
               << type_name << " is not a valid PacketGenerator.";
    } else {
      status = (*generator)->Generate(config.options(), *input_side_packet_set,
                                      &output_side_packet_set);
      if (!status.ok()) {
        status = util::StatusBuilder(status).SetPrepend()
                 << type_name << "::Generate() failed. ";
      } else {
        // Checked before publishing, so a wrongly typed packet never enters the map: a string for
        // an int output ends as an error.
        status = ValidatePacketSet(info.Contract().OutputSidePackets(),
                                   output_side_packet_set);
        if (!status.ok()) {
          status = util::StatusBuilder(status).SetPrepend()
                   << type_name
                   << "::Generate() output packets were of incorrect type: ";
        }
      }
    }

    if (!status.ok()) {
      absl::MutexLock lock(&mutex_);
      non_scheduled_errors_.push_back(status);
    } else {
      bool schedule_more;
      {
        // The outputs go in under one lock, so a concurrent scan sees either none or all of them.
        absl::MutexLock lock(&mutex_);
        const std::vector<EdgeInfo>& output_edges =
            validated_graph_->OutputSidePacketInfos();
        for (CollectionItemId id = output_side_packet_set.BeginId();
             id < output_side_packet_set.EndId(); ++id) {
          const std::string& name =
              output_edges[info.OutputSidePacketBaseIndex() + id.value()].name;
          const bool inserted =
              output_side_packets
                  ->emplace(name, output_side_packet_set.Get(id))
                  .second;
          if (!inserted) {
            non_scheduled_errors_.push_back(SidePacketDefinedTwice(name));
          }
        }
        schedule_more = non_scheduled_errors_.empty();
      }
      // Must come after the lock above is released, since the scan takes mutex_, and before the
      // countdown below, so that successors are counted while this task still counts itself.
      if (schedule_more) ScheduleAllRunnableGenerators(output_side_packets);
    }
  }

  absl::MutexLock lock(&mutex_);
  // For a chain of two, the count goes from 1 to 2 when the first task hands out the second, so it
  // cannot touch zero between them. Signalling under the lock keeps the waiter, whose return
  // destroys the scheduler, from going on during the call.
  --num_tasks_;
  if (num_tasks_ == 0) idle_condvar_.SignalAll();
}

void GeneratorScheduler::AddApplicationThreadTask(std::function<void()> task) {
  absl::MutexLock lock(&app_thread_mutex_);
  app_thread_tasks_.push_back(std::move(task));
}

void GeneratorScheduler::RunApplicationThreadTasks() {
  while (true) {
    std::function<void()> task;
    {
      absl::MutexLock lock(&app_thread_mutex_);
      if (app_thread_tasks_.empty()) return;
      task = std::move(app_thread_tasks_.front());
      app_thread_tasks_.pop_front();
    }
    // Run with the lock released, because the task may queue its successors through
    // AddApplicationThreadTask, which takes the same lock.
    task();
  }
}

absl::Status GeneratorScheduler::WaitUntilIdleAndFinish(
    std::vector<int>* non_scheduled_generators) {
  if (delegating_executor_ != nullptr) {
    // No sleep is needed: without an executor, tasks run only here, and each queues its successors
    // before it returns, so an empty queue means none is left.
    RunApplicationThreadTasks();
  } else {
    absl::MutexLock lock(&mutex_);
    while (num_tasks_ != 0) idle_condvar_.Wait(&mutex_);
  }
  absl::MutexLock lock(&mutex_);
  if (!non_scheduled_errors_.empty()) {
    return tool::CombinedStatus("PacketGeneratorGraph failed.",
                                non_scheduled_errors_);
  }
  non_scheduled_generators->clear();
  for (int index = 0; index < static_cast<int>(scheduled_generators_.size());
       ++index) {
    if (!scheduled_generators_[index]) {
      non_scheduled_generators->push_back(index);
    }
  }
  return absl::OkStatus();
}

}  // namespace

PacketGeneratorGraph::~PacketGeneratorGraph() = default;

absl::Status PacketGeneratorGraph::Initialize(
    const ValidatedGraphConfig* validated_graph, Executor* executor,
    const std::map<std::string, Packet>& input_side_packets) {
  // Both pointers are kept without ownership and used again in each run, so what they point to
  // must last as long as runs are made.
  validated_graph_ = validated_graph;
  executor_ = executor;
  base_packets_ = input_side_packets;
  RETURN_IF_ERROR(validated_graph_->CanAcceptSidePackets(input_side_packets));
  return ExecuteGenerators(&base_packets_, &non_base_generators_,
                           /*initial=*/true);
}

absl::Status PacketGeneratorGraph::RunGraphSetup(
    const std::map<std::string, Packet>& input_side_packets,
    std::map<std::string, Packet>* output_side_packets) const {
  *output_side_packets = base_packets_;
  // Clashes with base packets are found first: giving a packet that a base generator made reports
  // "defined twice", not the refusal by CanAcceptSidePackets. Equal values clash too, as only
  // names are compared.
  for (const auto& entry : input_side_packets) {
    if (!output_side_packets->emplace(entry.first, entry.second).second) {
      return SidePacketDefinedTwice(entry.first);
    }
  }
  RETURN_IF_ERROR(validated_graph_->CanAcceptSidePackets(input_side_packets));
  RETURN_IF_ERROR(
      validated_graph_->ValidateRequiredSidePackets(*output_side_packets));
  std::vector<int> non_scheduled_generators;
  RETURN_IF_ERROR(ExecuteGenerators(output_side_packets,
                                    &non_scheduled_generators,
                                    /*initial=*/false));
  // Unlike at initialisation, a leftover here is an error, since no later pass would pick it up.
  RET_CHECK(non_scheduled_generators.empty())
      << "Some Generators were unrunnable (validation should have failed).\n"
         "Generator indexes: "
      << absl::StrJoin(non_scheduled_generators, ", ");
  return absl::OkStatus();
}

absl::Status PacketGeneratorGraph::ExecuteGenerators(
    std::map<std::string, Packet>* output_side_packets,
    std::vector<int>* non_scheduled_generators, bool initial) const {
  VLOG(1) << "ExecuteGenerators initial == " << initial;
  // In the initial call the output list is non_base_generators_ itself, which the constructor also
  // gets by reference; this works because the initial mode does not read it and the list is filled
  // only at the end.
  GeneratorScheduler scheduler(validated_graph_, executor_,
                               non_base_generators_, initial);
  scheduler.ScheduleAllRunnableGenerators(output_side_packets);
  return scheduler.WaitUntilIdleAndFinish(non_scheduled_generators);
}

absl::Status PacketGeneratorGraph::InitializeGraph(
    const std::map<std::string, Packet>& input_side_packets,
    const google::protobuf::RepeatedPtrField<ostrevin::PacketFactoryConfig>&
        packet_factories,
    const google::protobuf::RepeatedPtrField<ostrevin::PacketGeneratorConfig>&
        packet_generators) {
  ostrevin::CalculatorGraphConfig config;
  *config.mutable_packet_factory() = packet_factories;
  *config.mutable_packet_generator() = packet_generators;
  // Held as a member, like the pool below, because Initialize keeps raw pointers to both for later
  // runs.
  owned_validated_graph_ = std::make_unique<ValidatedGraphConfig>();
  RETURN_IF_ERROR(owned_validated_graph_->Initialize(config));
  owned_executor_ =
      std::make_unique<ThreadPoolExecutor>(kInitializeGraphThreads);
  return Initialize(owned_validated_graph_.get(), owned_executor_.get(),
                    input_side_packets);
}

google::protobuf::RepeatedPtrField<ostrevin::PacketGeneratorConfig>
PacketGeneratorGraph::GetNonBaseGenerators() const {
  google::protobuf::RepeatedPtrField<ostrevin::PacketGeneratorConfig> result;
  for (int index : non_base_generators_) {
    *result.Add() = validated_graph_->Config().packet_generator(index);
  }
  return result;
}

}  // namespace plenthar
