#pragma once
// The rules an NF-e note must pass before it is sent: each a named check
// of the note's rows as the document would be written from them (the NF-e
// module's document context of the loaded note), answering the refusal
// texts it finds, none when the note passes. They open no window, so the
// sending, the DPEC registration and the confirmation lists run the same
// list.
#include <QList>
#include <QString>
#include <QStringList>

class TdmNFEFiscal;

struct TRegraNotaNFe {
  const char* Nome;
  QStringList (*Verifica)(TdmNFEFiscal& nfe);
};

// Every item carries a PIS and a COFINS group (a tax row of tax 6 and 7).
QStringList RegraPISCOFINSItens(TdmNFEFiscal& nfe);
// At most one product-specific group (vehicle, medicine, arms, fuel) per item.
QStringList RegraGrupoEspecificoItem(TdmNFEFiscal& nfe);
// The recipient's name (xNome) is not empty.
QStringList RegraNomeDestinatario(TdmNFEFiscal& nfe);
// A stored access key has 44 digits and its right check digit.
QStringList RegraChaveArmazenada(TdmNFEFiscal& nfe);

// The rules in the order they run.
const QList<TRegraNotaNFe>& RegrasNotaNFe();

// The refusal of a note whose access key is not valid, naming the key (the
// rule and the document writer say the same).
QString TextoChaveInvalida(qint64 nuNota, const QString& chave);
