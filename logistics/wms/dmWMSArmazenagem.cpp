// Storage planning: goods standing at an address (a dock, a checkout) go
// back to storage. The lines are broken into whole packing units, each
// storage line placed at the candidate addresses in the order of the rules
// while their capacity lasts, as storage task items (code 2) from the
// address where the goods stand. A pallet is never split; what finds no
// address is collected in the error text for the caller.
#include "logistics/wms/dmWMSArmazenagem.h"

#include "base/DmTSI.h"
#include "base/conversoes.h"
#include "logistics/wms/dmWMSArmazem.h"
#include "logistics/wms/dmWMSEnderecos.h"
#include "logistics/wms/dmWMSEstoque.h"
#include "logistics/wms/dmWMSTarefas.h"
#include "logistics/wms/dmWMSUnidades.h"
#include "pricing/paramComerciais.h"

namespace dmWMSArmazenagem {

// True when cutting the decimals changes nothing: 3 passes, 2.5 does not. ColocaArmazenagem uses
// it so that a task item asks only for whole units at the destination.
bool Inteiro(num::Decimal v) { return v.Trunca(0) == v; }

}  // namespace dmWMSArmazenagem

// Works in two passes. The first turns each incoming line into one line per pallet, or a single
// line without pallet, in the storage unit (itensArm_). The second breaks those lines into packing
// units (prodArmazenar_), which PlanejaArmazenagem then reads. Both lists are rebuilt from empty,
// so one call replaces the plan of the call before.
void TArmazenagemWMS::MontaProdutosArmazenar(const QList<TLinhaArmazenar>& linhas, int origem) {
  itensArm_.clear();
  for (const TLinhaArmazenar& l : linhas) {
    w_.Unidades().LinhaProduto(l.CodProd);
    QString unidArmaz = l.CodVol;
    if (par_.IntegraProd) {
      const QString minima = C().SelectValue(QStringLiteral("SELECT UNIDMINARMAZ FROM TGFPRO WHERE CODPROD = :P"),
                                             {{QStringLiteral("P"), conv::Int(l.CodProd)}})
                                 .toString()
                                 .trimmed();
      // A product without a minimum storage unit keeps the unit of the incoming line.
      if (!minima.isEmpty()) unidArmaz = minima;
    }
    TLinhaArmazenar base = l;
    // The local is zeroed because the pallet query here and the stock lookups in ColocaArmazenagem
    // read the origin under local 0.
    base.CodLocal = 0;
    base.Controle = conv::OuEspaco(l.Controle);
    base.CodVol = unidArmaz;
    // The incoming unit is kept apart, since CodVol may now be the storage unit; it ends up in the
    // task item.
    base.CodVolCompra = l.CodVol;
    base.DescrProd = w_.Unidades().LinhaProduto(l.CodProd).descr;
    // When pallets stand at the origin, the quantities come from the pallet rows and the quantity
    // of the incoming line is not used.
    if (w_.Estoque().ExistePaleteEstoque(l.CodEmpWMS, 0, unidArmaz, base.Controle, l.CodProd, origem)) {
      // One line per pallet standing at the origin.
      for (const QVariantMap& p : conv::Linhas(
               C(), QStringLiteral("SELECT IDPALETE, QTD FROM TGWEPL WHERE CODEMP = :E AND CODLOCAL = 0 AND CODVOL = :V AND "
                                   "CONTROLE = :C AND CODPROD = :P AND CODEND = :O ORDER BY IDPALETE"),
               {{QStringLiteral("E"), conv::Int(l.CodEmpWMS)},
                {QStringLiteral("V"), conv::Txt(unidArmaz)},
                {QStringLiteral("C"), conv::Txt(base.Controle)},
                {QStringLiteral("P"), conv::Int(l.CodProd)},
                {QStringLiteral("O"), conv::Int(origem)}})) {
        TLinhaArmazenar i = base;
        i.IdPalete = conv::Inteiro(p, "IDPALETE");
        i.Qtde = conv::Quantia(p.value(QStringLiteral("QTD")));
        itensArm_ << i;
      }
    } else {
      TLinhaArmazenar i = base;
      i.Qtde = unidArmaz == l.CodVol ? l.Qtde : w_.Unidades().ConverteVolume(l.CodProd, l.CodVol, l.Qtde, unidArmaz);
      itensArm_ << i;
    }
  }
  prodArmazenar_.clear();
  for (const TLinhaArmazenar& i : itensArm_) {
    const QString padrao = w_.Unidades().CodVolPadrao(i.CodProd);
    // The break into units works on the standard unit, so the quantity is converted first unless
    // it is already in it.
    const num::Decimal qPadrao =
        i.CodVol == padrao ? i.Qtde : w_.Unidades().ConverteParaVolPadrao(i.CodProd, i.CodVol, i.Qtde);
    const QList<TUnidadeProduto> unidades =
        w_.Unidades().CarregaUnidadesProduto(i.CodProd, true, i.CodEndWMS, i.CodEmpWMS);
    const TQuebraUnidades q = w_.Unidades().QuebraEmUnidades(unidades, qPadrao);
    for (const auto& u : q.Unidades) {
      TLinhaArmazenar s = i;
      s.CodVol = u.first;
      s.Qtde = num::Decimal::Inteiro(u.second);
      prodArmazenar_ << s;
    }
    // An exact break leaves no rest and needs no extra line.
    if (q.Resto.Sinal() <= 0) continue;
    // Less than one of the smallest unit: onto that unit's line.
    const QString ultima = unidades.isEmpty() ? padrao : unidades.last().CodVol;
    // The rest comes back in the standard unit and is converted to the last unit of the list,
    // rounded to the decimals allowed for alternative units.
    const num::Decimal resto = ultima == padrao ? q.Resto
                                                : w_.Unidades()
                                                      .ConverteDeVolPadrao(i.CodProd, ultima, q.Resto)
                                                      .Arredonda(w_.Unidades().DecimaisUnidadeAlternativa);
    // The rest joins the first line with the same company, local, product, control and unit: a
    // line of 3 with a rest of 0.5 becomes 3.5. Only when there is none does it get a line of its
    // own.
    bool somado = false;
    for (TLinhaArmazenar& s : prodArmazenar_)
      if (s.CodEmpWMS == i.CodEmpWMS && s.CodLocal == i.CodLocal && s.CodProd == i.CodProd &&
          s.Controle == i.Controle && s.CodVol == ultima) {
        s.Qtde += resto;
        somado = true;
        break;
      }
    if (!somado) {
      TLinhaArmazenar s = i;
      s.CodVol = ultima;
      s.Qtde = resto;
      prodArmazenar_ << s;
    }
  }
}

// Walks the candidate addresses in the order given and adds a task item for each one that takes
// goods. The quantity q is counted in the given unit, and so is the result: what found no address,
// or zero when everything was placed.
num::Decimal TArmazenagemWMS::ColocaArmazenagem(const TLinhaArmazenar& l, const QString& unidade, num::Decimal q,
                                                int origem, TDateTime dtRec, bool controleImporta) {
  TPedidoCandidatos p;
  p.CodEmp = l.CodEmpWMS;
  p.CodProd = l.CodProd;
  p.CodVol = unidade;
  p.Controle = l.Controle;
  p.CodLocal = l.CodLocal;
  p.DataRecebimento = dtRec;
  p.CodEndRaiz = l.CodEndWMS;
  p.IdPalete = l.IdPalete;
  // Going past the picking maximum needs both settings, corrective replenishment and picking
  // priority.
  const bool corretivo = par_.ReabCorrecao && par_.PriorPicking;
  for (const TEnderecoCandidato& c : w_.Enderecos().EnderecosPermitidos(p)) {
    if (q.Sinal() <= 0) break;
    // Goods are not sent to the address they already stand at.
    if (c.CodEnd == origem) continue;
    // A single-product address takes no second product, pallet, control,
    // unit or date in one run.
    if (C().SelectValue(QStringLiteral("SELECT MULTIPROD FROM TGWEND WHERE CODEND = :C"),
                        {{QStringLiteral("C"), conv::Int(c.CodEnd)}})
            .toString()
            .trimmed() != QLatin1String("S")) {
      bool conflito = false;
      // The items planned so far include those of earlier lines of the run, so two lines cannot
      // meet at one single-product address. The control counts only when it matters for the
      // product, and a blank one equals a single space.
      for (const TItemTarefa& i : w_.Tarefas().ItensTarefa())
        if (i.CodEndDestino == c.CodEnd &&
            (i.CodProd != l.CodProd || i.IdPalete != l.IdPalete || i.CodVolDest != unidade ||
             (controleImporta && conv::OuEspaco(i.Controle) != conv::OuEspaco(l.Controle)))) {
          conflito = true;
          break;
        }
      if (conflito) continue;
    }
    num::Decimal capacidade;
    if (c.Picking && corretivo) {
      // Past the picking's configured maximum, as corrective replenishment
      // allows, but never past its volume or weight.
      capacidade = w_.Enderecos().CapacidadeFisica(c.CodEnd, l.CodProd, unidade).Trunca(0);
      if (capacidade > q) capacidade = q;
    } else {
      const std::optional<num::Decimal> livre = w_.Enderecos().CapacidadeLivre(
          c.CodEnd, l.CodProd, unidade, w_.Unidades().CodVolPadrao(l.CodProd), l.IdPalete);
      // No value means the address sets no limit, so the whole quantity fits. Otherwise only whole
      // units count: room for 7.8 takes 7.
      capacidade = livre ? livre->Trunca(0) : q;
    }
    if (capacidade.Sinal() <= 0) continue;
    num::Decimal tomado = q;
    if (capacidade < q) {
      if (l.IdPalete != 0) continue;  // a pallet is never split
      tomado = capacidade;
    }
    // The address may want another unit than the one being placed. From here qtdDest counts in
    // volDest, while tomado stays in the unit of q.
    auto [volDest, qtdDest] = w_.Enderecos().UnidadeDestinoEndereco(c.CodEnd, l.CodProd, tomado, c.Picking, unidade);
    if (!dmWMSArmazenagem::Inteiro(qtdDest)) {
      // A fraction of the destination unit is left behind and tomado is worked out again from what
      // remains. If 5 units make 2.5 of a destination unit worth 2, then 2 are sent, tomado
      // becomes 4 and the fifth unit stays in q for the next address.
      qtdDest = qtdDest.Trunca(0);
      tomado = w_.Unidades().ConverteVolume(l.CodProd, volDest, qtdDest, unidade);
    }
    if (qtdDest.Sinal() <= 0) continue;
    // The origin gives the destination's unit; a larger unit standing there
    // is broken into it one at a time while it falls short.
    for (;;) {
      // Stock at the origin already promised to planned items is taken off, or two items would
      // count on the same goods.
      const num::Decimal naOrigem =
          w_.Estoque().EstoqueEnderecoUnidade(l.CodEmpWMS, 0, volDest, l.Controle, l.CodProd, origem) -
          w_.Enderecos().SaidasPlanejadasUnidade(origem, l.CodProd, volDest);
      if (naOrigem >= qtdDest) break;
      bool convertido = false;
      // Climbs from the next larger unit upwards and converts one unit of the first that has a
      // whole one free, then measures again. With 10 needed, 4 free and a box of 12, one box gives
      // 16 and the loop ends.
      for (QString u = w_.Unidades().UnidadeAnterior(l.CodProd, volDest); !u.isEmpty();
           u = w_.Unidades().UnidadeAnterior(l.CodProd, u)) {
        if (!w_.Estoque().ExisteEstoqueWMS(l.CodEmpWMS, 0, u, l.Controle, l.CodProd, origem)) continue;
        const num::Decimal livreMaior =
            w_.Estoque().EstoqueEnderecoUnidade(l.CodEmpWMS, 0, u, l.Controle, l.CodProd, origem) -
            w_.Enderecos().SaidasPlanejadasUnidade(origem, l.CodProd, u);
        if (livreMaior < num::Decimal::Inteiro(1)) continue;
        w_.Estoque().ConverteUnidadeEstoque(l.CodEmpWMS, 0, num::Decimal::Inteiro(1), volDest, u, l.Controle, origem,
                                            l.CodProd);
        convertido = true;
        break;
      }
      // Neither the unit itself nor a larger one can supply the quantity, so the whole planning
      // stops with an error instead of leaving a rest.
      if (!convertido)
        throw Exception(QStringLiteral("Estoque insuficiente para retorno de mercadorias. Produto: ") +
                        QString::number(l.CodProd) + QStringLiteral(" Volume: ") + unidade +
                        QStringLiteral(" Volume da tarefa: ") + volDest);
    }
    if (tomado.Zero()) continue;
    TItemTarefa item;
    item.CodTarefa = 2;
    item.CodEmp = l.CodEmpWMS;
    item.CodLocal = l.CodLocal;
    item.CodProd = l.CodProd;
    item.Controle = l.Controle;
    item.CodEndOrigem = origem;
    item.CodEndDestino = c.CodEnd;
    // Both sides carry the same unit and quantity, because the loop above made sure the origin
    // holds the destination's unit.
    item.QtdOrig = item.QtdDest = qtdDest;
    item.CodVolOrig = item.CodVolDest = volDest;
    item.CodVolCompra = l.CodVolCompra;
    item.IdPalete = l.IdPalete;
    w_.Tarefas().AdicionaItemTarefa(item);
    // The amount in the line's unit is taken off, not qtdDest, which may be in another unit.
    q -= tomado;
  }
  return q.Sinal() > 0 ? q : num::Decimal();
}

// Places the lines MontaProdutosArmazenar left in prodArmazenar_, so that call must come first.
// Lines are handled in list order, and earlier ones use up capacity and origin stock before later
// ones. Goods without an address do not stop the run: they are described in erroArm_, which is
// empty when everything was placed.
void TArmazenagemWMS::PlanejaArmazenagem(int origem, TDateTime dtRecebimento) {
  erroArm_.clear();
  for (const TLinhaArmazenar& l : prodArmazenar_) {
    if (l.Qtde.Sinal() <= 0) continue;
    const TUnidadesWMS::Produto pr = w_.Unidades().LinhaProduto(l.CodProd);
    // The control separates goods only when controls are in use, the product's warehouse control
    // type is not N and its general control type does not start with V.
    const bool controleImporta =
        ParamComerciais.UtilizaControle && pr.tipContEstWMS != QLatin1String("N") && !pr.tipContEst.startsWith(QLatin1Char('V'));
    num::Decimal q = ColocaArmazenagem(l, l.CodVol, l.Qtde, origem, dtRecebimento, controleImporta);
    if (q.Sinal() > 0 && par_.ArmProdUnAlt) {
      // The rest in the product's smaller units, one after the other.
      for (QString u = w_.Unidades().UnidadeSeguinte(l.CodProd, l.CodVol); !u.isEmpty() && q.Sinal() > 0;
           u = w_.Unidades().UnidadeSeguinte(l.CodProd, u)) {
        const num::Decimal resto = ColocaArmazenagem(l, u, w_.Unidades().ConverteVolume(l.CodProd, l.CodVol, q, u),
                                                     origem, dtRecebimento, controleImporta);
        // What is left goes back to the line's own unit, so that q keeps one meaning through the
        // loop and in the message. With boxes of 12, a rest of 6 single units returns as 0.5 box.
        q = resto.Sinal() > 0 ? w_.Unidades().ConverteVolume(l.CodProd, u, resto, l.CodVol) : num::Decimal();
      }
    }
    if (q.Sinal() > 0) {
      // Volume and weight in the message are per standard unit, so the rest is converted before it
      // is multiplied.
      const num::Decimal padrao = w_.Unidades().ConverteParaVolPadrao(l.CodProd, l.CodVol, q);
      erroArm_ += QStringLiteral("- Empresa: ") + QString::number(l.CodEmpWMS) + QStringLiteral(" - Produto: ") +
                  QString::number(l.CodProd) + QStringLiteral(" - ") + l.DescrProd +
                  (ParamComerciais.UtilizaControle && pr.tipContEstWMS == QLatin1String("S")
                       ? QStringLiteral(" - Controle: ") + l.Controle
                       : QString()) +
                  QStringLiteral(" - ") + q.Texto() + QLatin1Char(' ') + l.CodVol + QStringLiteral(" Volume (") +
                  (padrao * w_.Unidades().M3Produto(l.CodProd)).Texto() + QStringLiteral(") / Peso (") +
                  (padrao * w_.Unidades().PesoBrutoProduto(l.CodProd)).Texto() + QStringLiteral(")") +
                  QLatin1Char('\r');
    }
  }
  // Sorted once at the end, when the items of all lines are known.
  w_.Tarefas().OrdenaItensTarefa(2, true);
}
