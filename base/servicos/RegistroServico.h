#pragma once
// The registry of one service that a later subsystem offers: the owning
// subsystem registers a factory of its implementation at program start
// (tests register their own); until it does, the shared instance is the
// plain default, which answers as an absent service would. Screens ask
// Registrado() to leave an entry disabled while only the default exists.
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

template <class T>
class TRegistroServico {
 public:
  using Fabrica = std::function<T*()>;
  // Installs the implementation; the instance in use, if any, goes.
  static void Registra(Fabrica f) {
    Libera();
    fabrica() = std::move(f);
  }
  static bool Registrado() { return static_cast<bool>(fabrica()); }
  // The one shared instance, created on first use (the default belongs to
  // the application object).
  static T& Instancia() {
    QPointer<T>& i = instancia();
    if (!i) i = fabrica() ? fabrica()() : new T(QCoreApplication::instance());
    return *i;
  }
  static void Libera() { delete instancia().data(); }
  // A private instance for one caller (the caller owns it): the registered
  // implementation, else the plain default.
  static std::unique_ptr<T> Nova() { return std::unique_ptr<T>(fabrica() ? fabrica()() : new T(nullptr)); }
  // The private instance of one owner: made by Nova on the owner's first
  // call, found again on later ones, freed with the owner.
  static T& Propria(QObject* dono) {
    for (QObject* o : dono->children())
      if (T* t = dynamic_cast<T*>(o)) return *t;
    T* t = Nova().release();
    t->setParent(dono);
    return *t;
  }

 private:
  static Fabrica& fabrica() {
    static Fabrica f;
    return f;
  }
  static QPointer<T>& instancia() {
    static QPointer<T> i;
    return i;
  }
};
