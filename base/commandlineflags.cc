/*
 * Puts flags made of two caller-owned variables behind Abseil's flag interface. Registration picks
 * value operations and a type tag from the type name, then enters the flag in Abseil's registry,
 * for lookup by name, and in an address map, through which validators find it. Sets by name arrive
 * in ParseFrom(), which parses and validates a scratch value under the flag's lock before storing
 * it. The program may also write the current variable directly, so the code compares it with the
 * default before relying on the modified bit. The argument vector and the mutex-check settings are
 * separate process-wide state.
 */
#include "base/commandlineflags.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "absl/base/const_init.h"
#include "absl/base/internal/fast_type_id.h"
#include "absl/flags/internal/commandlineflag.h"
#include "absl/flags/internal/flag.h"
#include "absl/flags/internal/private_handle_accessor.h"
#include "absl/flags/internal/program_name.h"
#include "absl/flags/internal/registry.h"
#include "absl/flags/reflection.h"
#include "absl/flags/usage_config.h"
#include "absl/synchronization/mutex.h"
#include "base/logging.h"

namespace base {
namespace {

using absl::flags_internal::FlagFastTypeId;
using absl::flags_internal::FlagOp;
using absl::flags_internal::FlagOpFn;
using absl::flags_internal::FlagSettingMode;
using absl::flags_internal::FlagStateInterface;
using absl::flags_internal::PrivateHandleAccessor;
using absl::flags_internal::ValueSource;

// Tag that decides the casts in ValuesDiffer() and InvokeValidator(), while the FlagOpFn parses,
// copies and prints. FlagRegisterer picks both together, and both must fit the real type of the
// storage.
enum class V1Type { kBool, kInt32, kInt64, kUint64, kDouble, kString, kOther };

// Gives flags of unknown type a type id of their own, so that they match no real value type.
struct UnknownFlagType {};

// Value operations of a type we cannot handle: values are one opaque byte
// that can neither be parsed nor printed.
void* UnknownTypeOps(FlagOp op, const void* /*v1*/, void* v2, void* /*v3*/) {
  switch (op) {
    case FlagOp::kAlloc:
      return ::operator new(1);
    case FlagOp::kDelete:
      ::operator delete(v2);
      return nullptr;
    // The operation function answers through a pointer, so the size 1 travels as an address value.
    // It matches the single byte allocated above.
    case FlagOp::kSizeof:
      return reinterpret_cast<void*>(uintptr_t{1});
    case FlagOp::kFastTypeId:
      return const_cast<void*>(
          absl::base_internal::FastTypeId<UnknownFlagType>());
    default:  // copies do nothing, parsing fails, printing gives ""
      return nullptr;
  }
}

using AnyValidator = void (*)();

// One older-style flag as Abseil sees it. It works on the two storages in place and frees neither.
// guard_ orders only accesses made through this class: a direct write to the variable takes no
// lock and sets no bit, so it has to be found later by comparing values.
class CommandLineV1Flag final : public absl::CommandLineFlag {
 public:
  // The name, file name and storage pointers are kept as given, so what they point to must live as
  // long as the flag. The help text is copied; null becomes "" because a std::string cannot be
  // built from a null pointer.
  CommandLineV1Flag(const char* name, const char* filename, FlagOpFn op,
                    V1Type type, const char* help, void* current,
                    void* default_value)
      : name_(name),
        filename_(filename),
        op_(op),
        type_(type),
        help_(help != nullptr ? help : ""),
        default_(default_value),
        current_(current) {}

  absl::string_view Name() const override { return name_; }
  std::string Filename() const override {
    return absl::flags_internal::GetUsageConfig().normalize_filename(filename_);
  }
  std::string Help() const override { return help_; }
  bool IsRetired() const override { return false; }
  std::string DefaultValue() const override {
    absl::ReaderMutexLock lock(&guard_);
    return absl::flags_internal::Unparse(op_, default_);
  }
  std::string CurrentValue() const override {
    absl::ReaderMutexLock lock(&guard_);
    return absl::flags_internal::Unparse(op_, current_);
  }

  // Operations the Abseil interface lacks.
  std::string Typename() const {
    switch (type_) {
      case V1Type::kBool: return "bool";
      case V1Type::kInt32: return "int32";
      case V1Type::kInt64: return "int64";
      case V1Type::kUint64: return "uint64";
      case V1Type::kDouble: return "double";
      case V1Type::kString: return "string";
      case V1Type::kOther: return "";
    }
    return "";
  }
  bool IsAbseilFlag() const { return false; }
  // Reports the stored bit only. Call NoticeDirectWrite() first, as FillInfo() does, when a direct
  // write should count.
  bool IsModified() const {
    absl::ReaderMutexLock lock(&guard_);
    return modified_;
  }
  bool ValidateDefaultValue() const {
    absl::ReaderMutexLock lock(&guard_);
    return InvokeValidator(default_);
  }

  // The pointer is fixed at construction, so it needs no lock and can serve as the key in
  // FlagAddressMap.
  const void* current_storage() const { return current_; }

  bool HasValidator() {
    absl::MutexLock lock(&guard_);
    return validator_ != nullptr;
  }

  // Marks the flag modified when the program wrote its variable directly.
  void NoticeDirectWrite() {
    absl::MutexLock lock(&guard_);
    NoticeDirectWriteLocked();
  }

  // Null removes the validator, and giving the current one again succeeds without a change.
  // Replacing one validator by another therefore takes two calls, first with null and then with
  // the new one.
  bool SetValidator(AnyValidator validator) {
    absl::MutexLock lock(&guard_);
    if (validator == validator_) return true;
    if (validator != nullptr && validator_ != nullptr) {
      LOG(WARNING) << "Ignoring SetValidator() for flag '" << name_
                   << "': validate-fn already registered";
      return false;
    }
    validator_ = validator;
    // Lets a V1FlagState saved earlier notice the change, so that its Restore() brings back the
    // old validator even if the value is still the same.
    ++counter_;
    return true;
  }

 private:
  friend class V1FlagState;

  FlagFastTypeId TypeId() const override {
    return absl::flags_internal::FastTypeId(op_);
  }

  bool IsSpecifiedOnCommandLine() const override {
    absl::ReaderMutexLock lock(&guard_);
    return on_command_line_;
  }

  // A dry run: parses into a scratch clone and validates that, leaving the stored values, the bits
  // and the counter alone. The validator is skipped when parsing fails, since the scratch then
  // holds no new value to judge.
  bool ValidateInputValue(absl::string_view value) const override {
    absl::ReaderMutexLock lock(&guard_);
    void* scratch = absl::flags_internal::Clone(op_, default_);
    std::string error;
    const bool ok = absl::flags_internal::Parse(op_, value, scratch, &error) &&
                    InvokeValidator(scratch);
    absl::flags_internal::Delete(op_, scratch);
    return ok;
  }

  std::unique_ptr<FlagStateInterface> SaveState() override;

  bool ParseFrom(absl::string_view value, FlagSettingMode mode,
                 ValueSource source, std::string& error) override {
    absl::MutexLock lock(&guard_);
    // Has to come before the default can change. With default 1 and the variable directly written
    // to 5, this marks the flag modified, so setting the default to 3 leaves 5 in place; an
    // untouched variable would follow the default to 3.
    NoticeDirectWriteLocked();
    switch (mode) {
      case absl::flags_internal::SET_FLAGS_DEFAULT:
        if (!TryParseLocked(default_, value, &error)) return false;
        if (!modified_) absl::flags_internal::Copy(op_, default_, current_);
        return true;
      case absl::flags_internal::SET_FLAG_IF_DEFAULT:
        // Success without a change: the text is not even parsed for a flag that is already
        // modified.
        if (modified_) return true;
        if (!TryParseLocked(current_, value, &error)) return false;
        modified_ = true;
        return true;
      case absl::flags_internal::SET_FLAGS_VALUE:
        if (!TryParseLocked(current_, value, &error)) return false;
        modified_ = true;
        // A programmatic set leaves this bit as it was, so SpecifiedOnCommandLine() still tells
        // whether the command line ever gave the flag.
        if (source == absl::flags_internal::kCommandLine) {
          on_command_line_ = true;
        }
        return true;
    }
    return true;
  }

  void CheckDefaultValueParsingRoundtrip() const override {}

  // The destination must be raw memory: the value is copy-constructed there, not assigned over an
  // existing object.
  void Read(void* destination) const override {
    absl::ReaderMutexLock lock(&guard_);
    absl::flags_internal::CopyConstruct(op_, current_, destination);
  }

  // True when the values at `a` and `b` differ; types we cannot compare
  // never count as changed.
  bool ValuesDiffer(const void* a, const void* b) const {
    switch (type_) {
      case V1Type::kBool:
        return *static_cast<const bool*>(a) != *static_cast<const bool*>(b);
      case V1Type::kInt32:
        return *static_cast<const int32_t*>(a) != *static_cast<const int32_t*>(b);
      case V1Type::kInt64:
        return *static_cast<const int64_t*>(a) != *static_cast<const int64_t*>(b);
      case V1Type::kUint64:
        return *static_cast<const uint64_t*>(a) !=
               *static_cast<const uint64_t*>(b);
      case V1Type::kDouble:
        return *static_cast<const double*>(a) != *static_cast<const double*>(b);
      case V1Type::kString:
        return *static_cast<const std::string*>(a) !=
               *static_cast<const std::string*>(b);
      case V1Type::kOther:
        return false;
    }
    return false;
  }

  // Can set modified_ but never clears it. A direct write that stores the default value, or one
  // undone before the next check, goes unnoticed because only the values are compared.
  void NoticeDirectWriteLocked() ABSL_EXCLUSIVE_LOCKS_REQUIRED(guard_) {
    if (!modified_ && ValuesDiffer(current_, default_)) modified_ = true;
  }

  // Casts the stored pointer back to the signature it was registered with. Calling through a
  // different signature is undefined behaviour, so type_ must agree with the
  // RegisterFlagValidator() overload that was used. Without a validator each value passes. Callers
  // hold guard_, which is not reentrant, so a validator must not call the locking methods of its
  // own flag.
  bool InvokeValidator(const void* value) const {
    if (validator_ == nullptr) return true;
    const char* name = name_;
    switch (type_) {
      case V1Type::kBool:
        return reinterpret_cast<bool (*)(const char*, bool)>(validator_)(
            name, *static_cast<const bool*>(value));
      case V1Type::kInt32:
        return reinterpret_cast<bool (*)(const char*, int32_t)>(validator_)(
            name, *static_cast<const int32_t*>(value));
      case V1Type::kInt64:
        return reinterpret_cast<bool (*)(const char*, int64_t)>(validator_)(
            name, *static_cast<const int64_t*>(value));
      case V1Type::kUint64:
        return reinterpret_cast<bool (*)(const char*, uint64_t)>(validator_)(
            name, *static_cast<const uint64_t*>(value));
      case V1Type::kDouble:
        return reinterpret_cast<bool (*)(const char*, double)>(validator_)(
            name, *static_cast<const double*>(value));
      case V1Type::kString:
        return reinterpret_cast<bool (*)(const char*, const std::string&)>(
            validator_)(name, *static_cast<const std::string*>(value));
      case V1Type::kOther:
        break;
    }
    LOG(FATAL) << "Flag '" << name_
               << "' of encapsulated type should not have a validator";
    return false;
  }

  // Works on a scratch object, so that the storage keeps its old value when parsing or validation
  // fails. The scratch is a clone of the default because parsing needs a constructed value of the
  // right type to write into. Each of the three exits has to delete it.
  bool TryParseLocked(void* storage, absl::string_view value,
                      std::string* error) ABSL_EXCLUSIVE_LOCKS_REQUIRED(guard_) {
    void* scratch = absl::flags_internal::Clone(op_, default_);
    std::string parse_error;
    if (!absl::flags_internal::Parse(op_, value, scratch, &parse_error)) {
      // The type name is empty for a flag of unknown type, and its blank is then dropped too:
      // "specified for flag 'x'" instead of "specified for int32 flag 'x'".
      const std::string type = Typename();
      *error = std::string("Illegal value '") + std::string(value) +
               "' specified for" + (type.empty() ? "" : " ") + type +
               " flag '" + name_ + "'";
      if (!parse_error.empty()) *error += "; " + parse_error;
      absl::flags_internal::Delete(op_, scratch);
      return false;
    }
    if (!InvokeValidator(scratch)) {
      *error = "Failed validation of new value '" +
               absl::flags_internal::Unparse(op_, scratch) + "' for flag '" +
               name_ + "'";
      absl::flags_internal::Delete(op_, scratch);
      return false;
    }
    ++counter_;
    absl::flags_internal::Copy(op_, scratch, storage);
    absl::flags_internal::Delete(op_, scratch);
    return true;
  }

  const char* const name_;
  const char* const filename_;
  const FlagOpFn op_;
  const V1Type type_;
  const std::string help_;
  mutable absl::Mutex guard_;
  // Once set it stays set, unless V1FlagState::Restore() writes a saved false back.
  bool modified_ ABSL_GUARDED_BY(guard_) = false;
  bool on_command_line_ ABSL_GUARDED_BY(guard_) = false;
  void* const default_;
  void* const current_;
  // Rises on an accepted parse into either storage, a validator change and a restored value.
  // Direct writes to the variable leave it unchanged, so equal counters alone do not prove an
  // equal value.
  uint64_t counter_ ABSL_GUARDED_BY(guard_) = 0;
  AnyValidator validator_ ABSL_GUARDED_BY(guard_) = nullptr;
};

// Snapshot of one flag, with its own clone of the current value. It reaches the flag through a
// plain pointer, also in its destructor, so the flag must outlive it; flags made by FlagRegisterer
// are never deleted.
class V1FlagState final : public FlagStateInterface {
 public:
  // Copies guarded fields without locking, so the caller must already hold guard_, as SaveState()
  // does.
  explicit V1FlagState(CommandLineV1Flag* flag)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(flag->guard_)
      : flag_(flag),
        counter_(flag->counter_),
        validator_(flag->validator_),
        modified_(flag->modified_),
        on_command_line_(flag->on_command_line_),
        value_(absl::flags_internal::Clone(flag->op_, flag->current_)) {}
  ~V1FlagState() override { absl::flags_internal::Delete(flag_->op_, value_); }

  void Restore() const override {
    {
      absl::MutexLock lock(&flag_->guard_);
      flag_->modified_ = modified_;
      flag_->on_command_line_ = on_command_line_;
      // Both tests are needed. If the counter was saved as 4 and is now 5, something was set or a
      // validator changed, even if the values agree. If it is still 4, a direct write may have
      // changed the variable, which only the comparison shows. The two bits are restored above in
      // either case.
      if (flag_->counter_ == counter_ &&
          !flag_->ValuesDiffer(flag_->current_, value_)) {
        return;
      }
      absl::flags_internal::Copy(flag_->op_, value_, flag_->current_);
      // Moves the counter on instead of back to the saved number, so that other snapshots of this
      // flag also see that something changed.
      ++flag_->counter_;
      flag_->validator_ = validator_;
    }
    // The snapshot's own copy never changes, so it can be printed without the flag's lock.
    const std::string value = absl::flags_internal::Unparse(flag_->op_, value_);
    bool valid;
    {
      // Validation here only decides about the warning; the saved value is already back in place
      // whatever the result.
      absl::ReaderMutexLock lock(&flag_->guard_);
      valid = flag_->InvokeValidator(value_);
    }
    if (!valid) {
      LOG(WARNING) << "Saved value " << value
                   << " did not pass validation for flag " << flag_->name_;
    }
    LOG(INFO) << "Restore saved value of " << flag_->name_ << " to: " << value;
  }

 private:
  CommandLineV1Flag* const flag_;
  const uint64_t counter_;
  const AnyValidator validator_;
  const bool modified_;
  const bool on_command_line_;
  void* const value_;
};

std::unique_ptr<FlagStateInterface> CommandLineV1Flag::SaveState() {
  absl::MutexLock lock(&guard_);
  return std::make_unique<V1FlagState>(this);
}

// Finds a flag from the address of its current storage.
class FlagAddressMap {
 public:
  static constexpr int kBuckets = 163;

  void Add(CommandLineV1Flag* flag) {
    absl::MutexLock lock(&mu_);
    buckets_[Bucket(flag->current_storage())].push_back(flag);
  }
  // The result is used after mu_ is released. That holds because entries are never removed and the
  // flags never deleted.
  CommandLineV1Flag* Find(const void* storage) {
    absl::MutexLock lock(&mu_);
    for (CommandLineV1Flag* flag : buckets_[Bucket(storage)]) {
      if (flag->current_storage() == storage) return flag;
    }
    return nullptr;
  }

 private:
  // Addresses 837 and 1000 both leave 22 when divided by 163 and share a bucket, which is why
  // Find() still compares the full address.
  static size_t Bucket(const void* storage) {
    return reinterpret_cast<uintptr_t>(storage) % kBuckets;
  }
  absl::Mutex mu_;
  std::vector<CommandLineV1Flag*> buckets_[kBuckets];
};

// Built on first use, because a FlagRegisterer in another source file may run before this file's
// own statics are initialised. It is never destroyed, so it can still be used during exit.
FlagAddressMap& AddressMap() {
  static FlagAddressMap* map = new FlagAddressMap();
  return *map;
}

template <typename T>
bool SetValidatorAt(const T* storage, AnyValidator validator) {
  CommandLineV1Flag* flag = AddressMap().Find(storage);
  if (flag == nullptr) {
    LOG(WARNING) << "Ignoring RegisterValidateFunction() for flag address "
                 << static_cast<const void*>(storage)
                 << ": no flag found at that address";
    return false;
  }
  return flag->SetValidator(validator);
}

// Uses the same names as CommandLineV1Flag::Typename(), so callers see one set of names for both
// styles. Other value types give "".
std::string TypeNameOfAbseilFlag(const absl::CommandLineFlag& flag) {
  if (flag.IsOfType<bool>()) return "bool";
  if (flag.IsOfType<int32_t>()) return "int32";
  if (flag.IsOfType<int64_t>()) return "int64";
  if (flag.IsOfType<uint64_t>()) return "uint64";
  if (flag.IsOfType<double>()) return "double";
  if (flag.IsOfType<std::string>()) return "string";
  return "";
}

// Fills the info from several calls that each lock on their own, so a set from another thread may
// fall between two of its fields.
void FillInfo(absl::CommandLineFlag* flag, CommandLineFlagInfo* info) {
  info->name = std::string(flag->Name());
  auto* v1 = dynamic_cast<CommandLineV1Flag*>(flag);
  info->type = v1 != nullptr ? v1->Typename() : TypeNameOfAbseilFlag(*flag);
  info->description = flag->Help();
  info->filename = flag->Filename();
  if (v1 != nullptr) {
    // Must precede IsModified() below, or a variable written directly would still be reported as
    // default.
    v1->NoticeDirectWrite();
    info->has_validator_fn = v1->HasValidator();
  } else {
    info->has_validator_fn = false;
  }
  info->current_value = flag->CurrentValue();
  info->default_value = flag->DefaultValue();
  if (v1 != nullptr) {
    info->is_default = !v1->IsModified();
    info->flag_ptr = v1->current_storage();
  } else {
    // Compared by text, so an Abseil flag explicitly set to its default value counts as default.
    // An older-style flag set by name to its default value does not, because ParseFrom() marks it
    // modified.
    info->is_default = info->current_value == info->default_value;
    info->flag_ptr = nullptr;
  }
}

// Argument-vector storage, written once at start-up.
struct ArgvStorage {
  std::string program_name = "UNKNOWN";
  std::string short_name = "UNKNOWN";
  std::vector<std::string> args;
  std::string command_line;
  uint32_t checksum = 0;
};

// Never destroyed, so the getters work during exit. There is no lock: ResetArgv() must not run
// alongside the getters, and it can invalidate character pointers they returned earlier.
ArgvStorage& Argvs() {
  static ArgvStorage* storage = new ArgvStorage();
  return *storage;
}

// A program and a shared library it loads may both hold this file and
// retire the same name; the registry is shared, so the second one must not
// register again.
bool AlreadyRetired(const char* name) {
  bool found = false;
  // A live flag of the same name does not count, so Retire() still passes that name to the
  // registry.
  absl::flags_internal::ForEachFlag([&](absl::CommandLineFlag& flag) {
    if (flag.IsRetired() && flag.Name() == name) found = true;
  });
  return found;
}

// T matters although the value is ignored: the parser lets a bool flag stand without a value,
// while a flag of another type takes the next argument as its value.
template <typename T>
bool Retire(const char* name) {
  if (AlreadyRetired(name)) return true;
  auto* retired = new absl::flags_internal::RetiredFlag<T>();  // never freed
  // The registry keeps the name for good: a copy of its own, since the
  // caller's text may belong to a shared library that is unloaded later.
  retired->Retire(strdup(name));
  return true;
}

}  // namespace
}  // namespace base

FlagRegisterer::FlagRegisterer(const char* name, const char* type,
                               const char* help, const char* filename,
                               void* current_storage, void* default_storage) {
  absl::string_view type_name(type);
  // For "ns::int32" the last colon is at index 3, so four characters are dropped and "int32" is
  // left. A name without a colon is used whole.
  const size_t colon = type_name.rfind(':');
  if (colon != absl::string_view::npos) type_name.remove_prefix(colon + 1);
  using base::V1Type;
  // Fallback for an unrecognised name. LOG(DFATAL) ends only debug builds; others carry on and
  // register the flag with these operations, so it is listed but cannot be parsed.
  absl::flags_internal::FlagOpFn op = base::UnknownTypeOps;
  V1Type kind = V1Type::kOther;
  if (type_name == "bool") {
    op = absl::flags_internal::FlagOps<bool>, kind = V1Type::kBool;
  } else if (type_name == "int32") {
    op = absl::flags_internal::FlagOps<int32_t>, kind = V1Type::kInt32;
  } else if (type_name == "int64") {
    op = absl::flags_internal::FlagOps<int64_t>, kind = V1Type::kInt64;
  } else if (type_name == "uint64") {
    op = absl::flags_internal::FlagOps<uint64_t>, kind = V1Type::kUint64;
  } else if (type_name == "double") {
    op = absl::flags_internal::FlagOps<double>, kind = V1Type::kDouble;
  } else if (type_name == "string") {
    op = absl::flags_internal::FlagOps<std::string>, kind = V1Type::kString;
  } else {
    LOG(DFATAL) << "Unknown flag type '" << type << "'";
  }
  auto* flag = new base::CommandLineV1Flag(name, filename, op, kind, help,
                                           current_storage, default_storage);
  // Both entries are needed: the registry serves lookups by name, the address map serves
  // RegisterFlagValidator().
  absl::flags_internal::RegisterCommandLineFlag(*flag, filename);
  base::AddressMap().Add(flag);
}

// These overloads erase the validator's signature, and InvokeValidator() restores it from the type
// tag. The compiler picks the overload from the variable's C++ type, so the two agree as long as
// the flag was registered under the matching type name.
bool RegisterFlagValidator(const bool* flag,
                           bool (*validate_fn)(const char*, bool)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}
bool RegisterFlagValidator(const int32_t* flag,
                           bool (*validate_fn)(const char*, int32_t)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}
bool RegisterFlagValidator(const int64_t* flag,
                           bool (*validate_fn)(const char*, int64_t)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}
bool RegisterFlagValidator(const uint64_t* flag,
                           bool (*validate_fn)(const char*, uint64_t)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}
bool RegisterFlagValidator(const double* flag,
                           bool (*validate_fn)(const char*, double)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}
bool RegisterFlagValidator(const std::string* flag,
                           bool (*validate_fn)(const char*, const std::string&)) {
  return base::SetValidatorAt(flag, reinterpret_cast<base::AnyValidator>(validate_fn));
}

std::string SetCommandLineOptionWithMode(const char* name, const char* value,
                                         FlagSettingMode mode) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  if (flag == nullptr) return "";
  std::string error;
  // The cast works because both enums number the three modes alike, so the values of
  // FlagSettingMode must not be changed. The error text is dropped; the caller only sees "".
  if (!base::PrivateHandleAccessor::ParseFrom(
          *flag, value, static_cast<absl::flags_internal::FlagSettingMode>(mode),
          absl::flags_internal::kProgrammaticChange, error)) {
    return "";
  }
  // Reads the value back instead of echoing the argument: with SET_FLAG_IF_DEFAULT on a modified
  // flag, the text shows the value that was kept.
  return std::string(flag->Name()) + " set to " + flag->CurrentValue() + "\n";
}

std::string SetCommandLineOption(const char* name, const char* value) {
  return SetCommandLineOptionWithMode(name, value, SET_FLAGS_VALUE);
}

bool GetCommandLineFlagInfo(const char* name, CommandLineFlagInfo* info) {
  // Null is caught before it would be converted to a string_view. Whenever the result is false,
  // the info is left untouched.
  if (name == nullptr || *name == '\0') return false;
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  if (flag == nullptr || flag->IsRetired()) return false;
  base::FillInfo(flag, info);
  return true;
}

CommandLineFlagInfo GetCommandLineFlagInfoOrDie(const char* name) {
  CommandLineFlagInfo info;
  if (!GetCommandLineFlagInfo(name, &info)) {
    LOG(FATAL) << "ZANDRO_COMMANDLINEFLAGS_FULL_API=0 in this build; "
                  "GetCommandLineFlagInfoOrDie() should not be called.";
  }
  return info;
}

bool FilenameFlagnameLess::operator()(const CommandLineFlagInfo& a,
                                      const CommandLineFlagInfo& b) const {
  if (a.filename != b.filename) return a.filename < b.filename;
  return a.name < b.name;
}

void GetAllFlags(std::vector<CommandLineFlagInfo>* flags) {
  for (const auto& entry : absl::GetAllFlags()) {
    if (entry.second->IsRetired()) continue;
    CommandLineFlagInfo info;
    base::FillInfo(entry.second, &info);
    flags->push_back(std::move(info));
  }
  // Abseil returns a hash map without a useful order. Infos are appended, so the sort also covers
  // any entries the caller's vector already held.
  std::sort(flags->begin(), flags->end(), FilenameFlagnameLess());
}

bool CommandLineFlagHolder::HasValidatorFn() const {
  auto* v1 = dynamic_cast<base::CommandLineV1Flag*>(flag_);
  return v1 != nullptr && v1->HasValidator();
}

namespace base {

bool RetiredFlag_bool(const char* name) { return Retire<bool>(name); }
bool RetiredFlag_int32(const char* name) { return Retire<int32_t>(name); }
bool RetiredFlag_int64(const char* name) { return Retire<int64_t>(name); }
bool RetiredFlag_uint64(const char* name) { return Retire<uint64_t>(name); }
bool RetiredFlag_double(const char* name) { return Retire<double>(name); }
bool RetiredFlag_string(const char* name) { return Retire<std::string>(name); }

bool SpecifiedOnCommandLine(absl::string_view name) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
  return flag != nullptr && !flag->IsRetired() &&
         PrivateHandleAccessor::IsSpecifiedOnCommandLine(*flag);
}

void SetArgv(int argc, const char* const* argv) {
  static std::once_flag once;
  // Later calls do nothing, even with other arguments. A direct ResetArgv() does not use up the
  // flag, so a first SetArgv() after it still replaces everything.
  std::call_once(once, [&] { ResetArgv(argc, argv); });
}

// Copies all the text, so the caller may change argv afterwards. From "/bin/tool" and "-v" come
// the short name "tool" and the command line "/bin/tool -v". With argc 0 both names become "", not
// "UNKNOWN".
void ResetArgv(int argc, const char* const* argv) {
  ArgvStorage& s = Argvs();
  if (argc > 0) absl::flags_internal::SetProgramInvocationName(argv[0]);
  s.program_name = argc > 0 ? argv[0] : "";
  const size_t slash = s.program_name.rfind('/');
  s.short_name = slash == std::string::npos ? s.program_name
                                            : s.program_name.substr(slash + 1);
  s.args.assign(argv, argv + argc);
  s.command_line.clear();
  for (int i = 0; i < argc; ++i) {
    if (i > 0) s.command_line += ' ';
    s.command_line += argv[i];
  }
  s.checksum = 0;
  // Reading bytes as unsigned char makes the sum independent of whether plain char is signed. The
  // line "a b" gives 97 + 32 + 98 = 227; larger sums wrap modulo 2 to the 32nd.
  for (unsigned char c : s.command_line) s.checksum += c;
}

const std::vector<std::string>& GetArgvs() { return Argvs().args; }
const std::string& GetArgv() { return Argvs().command_line; }
const char* GetArgv0() { return Argvs().program_name.c_str(); }
const char* ProgramInvocationName() { return Argvs().program_name.c_str(); }
const char* ProgramInvocationShortName() { return Argvs().short_name.c_str(); }
uint32_t GetArgvSum() { return Argvs().checksum; }

RuntimeFlag<bool> FLAGS_synch_check_invariants(false);
RuntimeFlag<int32_t> FLAGS_synch_deadlock_detection(2);

namespace internal {

// Clamps rather than rejects: -5 gives 0 and 7 gives 2. The result indexes kModes below, so it has
// to stay within 0 to 2.
int DeadlockDetectionMode(int32_t value) {
  if (value <= 0) return 0;
  return value == 1 ? 1 : 2;
}

}  // namespace internal

namespace {

// The tracer once had a debugging switch for its reference counts; command
// lines that still give it are accepted.
const bool kTracerDebugRefcountsRetired =
    RetiredFlag_bool("tracer_debug_refcounts");

// The constant exists so that the lambda runs during static initialisation. Statics of one source
// file are initialised from top to bottom, so this must stay below the two flags it uses.
const bool kSynchCallbacksInstalled = [] {
  FLAGS_synch_check_invariants.OnUpdate(
      [](bool on) { absl::EnableMutexInvariantDebugging(on); });
  FLAGS_synch_deadlock_detection.OnUpdate([](int32_t value) {
    // The order of the entries must follow the numbers DeadlockDetectionMode() returns; the flag's
    // default of 2 selects kAbort.
    static constexpr absl::OnDeadlockCycle kModes[] = {
        absl::OnDeadlockCycle::kIgnore, absl::OnDeadlockCycle::kReport,
        absl::OnDeadlockCycle::kAbort};
    absl::SetMutexDeadlockDetectionMode(
        kModes[internal::DeadlockDetectionMode(value)]);
  });
  return true;
}();

}  // namespace
}  // namespace base
