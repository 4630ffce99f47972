// The read fuzzer's pass over the model, model-manager and search-engine
// handles: the input is read as a model, a manager and a searcher; each
// operation then runs on what was read (with a few sound table templates
// and a table relator) and may refuse with vtk_Error, never crash. A model
// that reads writes again to a stream of the size it reports, which reads
// back to as many templates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kernel/common/src/Toolkit/Model.h"
#include "Kernel/common/src/Toolkit/ModelManager.h"
#include "Kernel/common/src/Toolkit/Relator.h"
#include "Kernel/common/src/Toolkit/SearchEngine.h"
#include "Kernel/common/src/Toolkit/testing/RelatorClasses.h"

namespace {

template <class F>
void attempt(F callA) {
  try {
    callA();
  } catch (const vtk_Error&) {
  }
}

const std::vector<uint32>& sample(int iA) {
  static const std::vector<uint32> t[4] = {
      e20_testing::tableTemplate(0), e20_testing::tableTemplate(1, 6),
      e20_testing::tableTemplate(3), e20_testing::tableTemplate(2, 5)};
  return t[iA & 3];
}

const vtk_Relator& tableRelator() {
  static const vtk_Relator* relator = [] {
    auto* made = new vtk_Relator();
    const std::string bytes =
        e20_testing::buffer(e20_TableRelator(), esm_IO_BINARY);
    made->read(bytes.data(), static_cast<uint32>(bytes.size()));
    return made;
  }();
  return *relator;
}

// Every model query, and the write and read back of a model that reads.
void queryModel(vtk_Model& modelA, bool readA) {
  int size = 0;
  attempt([&] { size = modelA.size(); });
  if (size < 0) std::abort();
  for (int i = 0; i < size && i < 8; ++i) {
    attempt([&] {
      const char* key = modelA.key(i);
      if (key == nullptr || !modelA.contains(key)) std::abort();
      const int bytes = modelA.getTemplate(key, nullptr);
      if (bytes < 0 || bytes > (1 << 24)) return;
      std::vector<uint32> words(static_cast<size_t>(bytes) / 4 + 1);
      if (modelA.getTemplate(key, words.data(), bytes) != bytes) std::abort();
    });
  }
  attempt([&] { modelA.index("a"); });
  attempt([&] { modelA.key(size); });
  if (!readA) return;
  const int bytes = modelA.write(static_cast<unsigned char**>(nullptr));
  std::vector<unsigned char> block(static_cast<size_t>(bytes));
  if (modelA.write(block.data(), bytes) != bytes) std::abort();
  vtk_Model again;
  again.read(block.data(), bytes);
  if (again.size() != size) std::abort();
  attempt([&] { again.replaceTemplate(again.key(0), sample(1).data()); });
  attempt([&] { again.remove(again.key(0)); });
}

void manage(vtk_ModelManager& managerA, vtk_Model& modelA) {
  attempt([&] { managerA.getMaxModelSize(); });
  attempt([&] { managerA.compare(sample(0).data(), modelA); });
  attempt([&] { managerA.compare(modelA, modelA); });
  vtk_Model target;
  attempt([&] { managerA.accept("k", sample(1).data(), target); });
  attempt([&] { managerA.accept(sample(2).data(), target); });
  attempt([&] { managerA.accept(modelA, target); });
  attempt([&] { managerA.reject(sample(3).data(), target); });
  attempt([&] { managerA.reject(modelA, target); });
  attempt([&] { managerA.compare(target, modelA); });
  attempt([&] { managerA.shrink(1, target); });
  attempt([&] {
    managerA.setRelator(tableRelator());
    managerA.setMaxModelSize(2);
    managerA.accept("a", sample(0).data(), target);
    managerA.accept(sample(3).data(), target);
    managerA.compare(sample(1).data(), target);
  });
}

void search(vtk_SearchEngine& engineA) {
  const void* const gallery[4] = {sample(0).data(), sample(1).data(),
                                  sample(2).data(), sample(3).data()};
  attempt([&] { engineA.assign(gallery, 4, tableRelator()); });
  attempt([&] {
    float done = 0;
    for (int i = 0; i < 4 && engineA.clusterStep(&done); ++i) {
    }
  });
  attempt([&] {
    int idx[3];
    float sim[3];
    const int n = engineA.search(sample(1).data(), 3, idx, sim);
    if (n < 0 || n > 3) std::abort();
    for (int i = 0; i < n; ++i) {
      if (idx[i] < 0 || idx[i] >= 4) std::abort();
    }
  });
}

}  // namespace

void vtk_fuzzModelHandles(const uint8_t* dataA, size_t sizeA) {
  vtk_Model model;
  bool read = true;
  try {
    model.read(dataA, static_cast<int>(sizeA));
  } catch (const vtk_Error&) {
    read = false;
  }
  queryModel(model, read);

  vtk_ModelManager manager;
  attempt([&] { manager.read(dataA, static_cast<unsigned>(sizeA)); });
  manage(manager, model);

  vtk_SearchEngine engine;
  attempt([&] { engine.read(dataA, static_cast<unsigned>(sizeA)); });
  search(engine);
}
