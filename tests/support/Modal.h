#pragma once
// Answers a modal window of a given class as soon as it shows: the timer
// polls the application's active modal widget and runs `f` on it once.
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace dvtest {

template <class Janela>
std::unique_ptr<QTimer> QuandoModal(std::function<void(Janela&)> f) {
  auto t = std::make_unique<QTimer>();
  QTimer* timer = t.get();
  QObject::connect(timer, &QTimer::timeout, [timer, f] {
    if (auto* j = qobject_cast<Janela*>(QApplication::activeModalWidget())) {
      timer->stop();
      f(*j);
    }
  });
  timer->start(10);
  return t;
}

}  // namespace dvtest
