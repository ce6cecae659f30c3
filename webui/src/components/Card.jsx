// The frame every card shares: a titled section.
import "./Card.css";

export default function Card({ name, title, subtitle, actions = null, children }) {
  return (
    <section className={`card card--${name}`}>
      <h2 className="card__title">
        {title}
        <small>{subtitle}</small>
        {actions}
      </h2>
      {children}
    </section>
  );
}
