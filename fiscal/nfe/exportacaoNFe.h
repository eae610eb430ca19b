#pragma once
// The export of the processed XML documents of filtered notes to a folder:
// approved (or denied) notes give "<key>-nfe.xml" and, with a correction
// letter, "<key>-cce.xml"; cancelled notes give "<key>-can.xml".
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class TDmTSI;

namespace nfeexporta {

// The date column a period filters on.
enum class TData { Negociacao, Movimento, Faturamento, EntradaSaidaOuCancelamento };

struct TFiltro {
  qint64 CodEmp = 0, CodTipOper = 0, CodParc = 0, NumNota = 0;
  QString Serie, Chave;
  QDate Inicio, Fim;  // either one sets a period; no end: the server's date
  TData Data = TData::Negociacao;
  bool Canceladas = false;
  // Whether anything filters the notes.
  bool Vazio() const;
};

// The files written, the notes found and whether the run was stopped.
struct TResultado {
  QStringList Arquivos;
  int Notas = 0;
  bool Interrompido = false;
};

// Writes the files of the notes the filter finds into the folder (existing
// files are overwritten). progresso(n, total) runs after each note; when it
// answers false the export stops. No note raises its message.
TResultado Exporta(TDmTSI& dm, const TFiltro& filtro, const QString& pasta,
                   const std::function<bool(int, int)>& progresso = {});

}  // namespace nfeexporta
