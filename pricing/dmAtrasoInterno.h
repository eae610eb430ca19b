#pragma once
// The state the sources of the commercial checks share (dmAtrasoComercial.cpp
// and dmAtrasoNota.cpp); not for other modules.
#include <QString>

#include "pricing/dmAtrasoComercial.h"
#include "platform/db/DataSet.h"
#include "platform/num/Decimal.h"
#include "platform/os/DateTime.h"

// Field readers: the trimmed text, the value as currency, the integer.
QString AtrCampo(const db::DataSet& ds, const char* campo);
qint64 AtrMoedaCampo(const db::DataSet& ds, const char* campo);
qint64 AtrInteiro(const db::DataSet& ds, const char* campo);

struct TdmAtrasoComercial::Interno {
  // Overdue titles of a partner and of a head office; the one last opened.
  db::Query* queAtraso = nullptr;
  db::Query* queAtrasoMatriz = nullptr;
  db::Query* queAtual = nullptr;
  db::Query* queMatriz = nullptr;      // head office and tolerance of a partner
  db::Query* queParcMatriz = nullptr;  // blocks of the head office
  db::Query* queLib = nullptr;         // one liberation row

  int parceiroAberto = 0;  // the partner (or head office) of the last Abre
  TDateTime dataRef = 0;   // the reference date of that opening
  int ultimoNotificado = 0;
  qint64 nuNotaExclusao = 0;  // the note whose open requests are removed
  bool validando = false;     // a ValidarNota is running

  TfrmAvaliador* avaliador = nullptr;
  TdmDesconto* desconto = nullptr;
  TdmMargem* margem = nullptr;

  void ExigeAbertura() const;
  void AbreParceiro(db::Query& q, int codParc);
  // The blocked head office of the opened partner (BLOQMATRIZ on), with its
  // reason; 0 when there is none.
  int MatrizBloqueada(TdmAtrasoComercial& m, QString& motivo);
  static bool Consumidor(const TdmAtrasoComercial& m);
  static void ExcluiPendentes(TDmTSI& dm, qint64 nuNota, int evento);
};
