// GraphServiceBase: names a service (for example GPU resources) that the
// graph hands to every calculator that requests it in its contract.

#ifndef FRAMEWORK_GRAPH_SERVICE_H_
#define FRAMEWORK_GRAPH_SERVICE_H_

namespace plenthar {

class GraphServiceBase {
 public:
  constexpr explicit GraphServiceBase(const char* my_key) : key(my_key) {}

  const char* const key;
};

}  // namespace plenthar

#endif  // FRAMEWORK_GRAPH_SERVICE_H_
